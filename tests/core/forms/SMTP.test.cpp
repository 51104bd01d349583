// The notification mail dialog's logic: what Save writes to the SMTP subkey and its Body subkey,
// what loads back, and the target's force flag after Save and Cancel.

#include "monitor/core/forms/SMTP.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/Registry.h"
#include "tests/support/FormSamples.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kx {
namespace {

// The fixture reaches the unit state through its base and the store through env. The base is
// constructed before env and destroyed after it.
class SmtpFormTest : public ::testing::Test, protected test::FreshUnits {
protected:
    static TSmtpFields Sample() { return test::SampleSmtpFields(); }
    // Reads the mail target's entry in the posting pass's own state, not in the store: it is 1
    // after Save and 0 after Cancel.
    static int Force() { return PostingPassUnit().ForceUpdate[ptSMTP]; }

    test::TempEnv env;
};

TEST_F(SmtpFormTest, SaveWritesEveryValueWithItsType) {
    SaveSmtp(Sample());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("SMTP")), false));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{u"Server"_s, u"Port"_s, u"Type"_s, u"Account"_s,
                                                u"Password"_s, u"Return"_s, u"To"_s, u"Subject"_s, u"CC"_s,
                                                u"BCC"_s, u"Priority"_s, u"Receipt"_s, u"Active"_s}));
    struct Str {
        QString name, value;
    };
    for (const Str& v : {Str{u"Server"_s, u"mail.example.org"_s}, Str{u"Port"_s, u"587"_s},
                         Str{u"Account"_s, u"ann"_s}, Str{u"Return"_s, u"me@example.org"_s},
                         Str{u"To"_s, u"ann@example.org"_s}, Str{u"Subject"_s, u"IP [ip]"_s},
                         Str{u"CC"_s, u"cc@example.org"_s}, Str{u"BCC"_s, u"bcc@example.org"_s}}) {
        EXPECT_EQ(reg.GetDataType(v.name), RegDataType::String) << v.name.toStdString();
        EXPECT_EQ(reg.ReadString(v.name), v.value) << v.name.toStdString();
    }
    for (const auto& [name, value] : {std::pair{"Type", 1}, {"Priority", 4}, {"Receipt", 1}, {"Active", 1}}) {
        EXPECT_EQ(reg.GetDataType(QString::fromLatin1(name)), RegDataType::Integer) << name;
        EXPECT_EQ(reg.ReadInteger(QString::fromLatin1(name)), value) << name;
    }
    const QString stored = reg.ReadString(QStringLiteral("Password"));
    EXPECT_NE(stored, Sample().Password);
    EXPECT_EQ(ScrambleText(stored, 0, QString::fromLatin1(settings::MailKey)), Sample().Password);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("LastUpdated"))); // no force box ticked
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("SMTP\\Body")), false));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{u"Line0"_s, u"Line1"_s, u"Line2"_s}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Line2")), QStringLiteral("three [ip]"));
    EXPECT_EQ(Force(), 1);

    EXPECT_EQ(OpenSmtp(), Sample());
}

TEST_F(SmtpFormTest, ASmallerBodyReplacesTheOldOneAndForceStoresTheWord) {
    TSmtpFields f = Sample();
    f.Body = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    SaveSmtp(f);
    f.Body = {u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    f.Force = true;
    SaveSmtp(f);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("SMTP\\Body")), false));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{u"Line0"_s, u"Line1"_s, u"Line2"_s, u"Line3"_s}));
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("SMTP")), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUpdated")), QStringLiteral("froced"));
    f.Force = false; // the box is never loaded ticked
    EXPECT_EQ(OpenSmtp(), f);
}

TEST_F(SmtpFormTest, WithoutAServerValueNothingLoads) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("SMTP")), true));
    reg.WriteBool(QStringLiteral("Active"), true);
    reg.WriteString(QStringLiteral("To"), QStringLiteral("ann@example.org"));
    EXPECT_EQ(OpenSmtp(), TSmtpFields());
    EXPECT_EQ(TSmtpFields().Port, QStringLiteral("25"));
    EXPECT_EQ(TSmtpFields().Priority, -1);
    EXPECT_EQ(TSmtpFields().AuthType, -1);
}

TEST_F(SmtpFormTest, CancelDisarmsWithoutWriting) {
    SaveSmtp(Sample());
    EXPECT_EQ(Force(), 1);
    AbortSmtp();
    EXPECT_EQ(Force(), 0);
    EXPECT_EQ(OpenSmtp(), Sample());
}

} // namespace
} // namespace kx
