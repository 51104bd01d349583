// The FTP page upload dialog's logic: the clean-up and storage of the fields, the template in
// the program ini, the legacy template file and the target's force flag.

#include "monitor/core/forms/FTP.h"

#include "common/InstallSettings.h"
#include "common/SharedRoutines.h"
#include "monitor/core/posting/PostingPass.h"
#include "monitor/core/settings/StoreKeys.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FormSamples.h"
#include "tests/support/FreshUnits.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kx {
namespace {

// Drives the FTP form's logic without a window: a test fills a TFtpFields, sends it through
// CleanFtpFields, SaveFtp, LoadFtpSettings or OpenFtp, and compares the result. SaveFtp spreads
// one set of fields over three places, so the tests read each of them directly: the account in the
// registry, the template in the program ini and the pending upload in the posting unit's
// ForceUpdate slot. Loading puts the parts together again and also takes in a legacy template
// file. Order matters within a test, because OpenFtp resets the force slot and LoadFtpSettings
// deletes the legacy file.
class FtpFormTest : public ::testing::Test, protected test::FreshUnits {
protected:
    static TFtpFields Sample() { return test::SampleFtpFields(); }
    static int Force() { return PostingPassUnit().ForceUpdate[ptFTP]; }
    static QString Ini() { return QString::fromUtf8(test::TempEnv::readFile(ProgramIniPath())); }

    test::TempEnv env;
};

TEST_F(FtpFormTest, CleanUpOfHostFolderAndFileName) {
    struct Case {
        QString host, folder, file;
        QString cleanHost, cleanFolder, cleanFile;
    };
    const Case cases[] = {
        {u"FTP://ftp.example.org/"_s, u"/www/"_s, u"/ip.js"_s, u"ftp.example.org"_s, u"www"_s, u"ip.js"_s},
        {u"ftp://host:2121"_s, u"//a//"_s, u"//f"_s, u"host:2121"_s, u"/a/"_s, u"/f"_s},
        {u"ftps://host/"_s, u"a/b"_s, u"f"_s, u"ftps://host"_s, u"a/b"_s, u"f"_s},
        {u"host//"_s, u"/"_s, u""_s, u"host/"_s, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        TFtpFields f;
        f.Host = c.host;
        f.Folder = c.folder;
        f.FileName = c.file;
        const TFtpFields clean = CleanFtpFields(f);
        EXPECT_EQ(clean.Host, c.cleanHost) << c.host.toStdString();
        EXPECT_EQ(clean.Folder, c.cleanFolder) << c.folder.toStdString();
        EXPECT_EQ(clean.FileName, c.cleanFile) << c.file.toStdString();
    }
}

TEST_F(FtpFormTest, SaveStoresTheAccountAndTheTemplate) {
    TFtpFields f = Sample();
    f.Host = QStringLiteral("ftp://ftp.example.org/");
    f.Folder = QStringLiteral("/www/ip/");
    SaveFtp(f);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("FTP")), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Hostname")), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Directory")), QStringLiteral("www/ip"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Active")), RegDataType::Integer);
    // Running the stored text through ScrambleText with the service key has to give the clear
    // password back.
    EXPECT_EQ(ScrambleText(reg.ReadString(QStringLiteral("Password")), 0,
                           QString::fromLatin1(settings::ServiceKey)),
              Sample().Password);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("LastUpdated")));
    // The whole ini is compared, so the save may add nothing else to it. A line's text may hold
    // "=" itself: in "Line-0=a=[IP]" the key ends at the first one and the value is "a=[IP]".
    EXPECT_EQ(Ini(), QStringLiteral("[IPtoFTP]\r\nLine-0=a=[IP]\r\nLine-1=b\r\n"));
    EXPECT_EQ(TemplateLines(), Sample().Lines);
    EXPECT_EQ(Force(), 1);
    // The sample equals the cleaned fields, so this also shows that the stripped host and folder
    // are what comes back. The force slot has to be read before this call.
    EXPECT_EQ(OpenFtp(), Sample());
    EXPECT_EQ(Force(), 0); // opening the dialog disarms

    // Inactive: stored, but not armed. An empty template erases the section; the dialog then
    // shows the design lines again while the upload has none.
    f.Active = false;
    f.Lines.clear();
    SaveFtp(f);
    EXPECT_EQ(Force(), 0);
    EXPECT_FALSE(Ini().contains(QStringLiteral("IPtoFTP")));
    EXPECT_TRUE(TemplateLines().isEmpty());
    EXPECT_EQ(LoadFtpSettings().Lines, DesignFtpTemplate());
}

// The stored, scrambled value holds at most 255 characters, and still restores: the clear
// password is cut to fit, at a character.
TEST_F(FtpFormTest, LongPasswordsAreCutToFitAndStillRestore) {
    // An "ä" takes two bytes in UTF-8, so 127 of them fill 254 of the 255 places and a 128th would
    // need 256; plain "x" uses all 255.
    for (const auto& [password, kept] : {std::pair{QString(300, u'x'), QString(255, u'x')},
                                         {QString(200, u'\u00e4'), QString(127, u'\u00e4')}}) {
        TFtpFields f = Sample();
        f.Password = password;
        SaveFtp(f);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ProductSubKey(QStringLiteral("FTP")), false));
        EXPECT_LE(reg.ReadString(QStringLiteral("Password")).size(), 255);
        EXPECT_EQ(LoadFtpSettings().Password, kept);
    }
}

TEST_F(FtpFormTest, TheLegacyTemplateFileMovesIntoTheIniOnce) {
    EXPECT_EQ(LegacyTemplatePath(), env.programFolder() + QStringLiteral("Kestrix.web"));
    EXPECT_EQ(LeftoverPagePath(), env.programFolder() + QStringLiteral("Kestrix.tmp"));
    env.writeFile(QStringLiteral("program/Kestrix.web"), "old = \"[IP]\";\r\nsecond\r\n");
    // The load itself does the move, so the file has to be checked after it, and TemplateLines
    // then finds the same lines in the ini.
    EXPECT_EQ(LoadFtpSettings().Lines, (QStringList{u"old = \"[IP]\";"_s, u"second"_s}));
    EXPECT_FALSE(QFile::exists(LegacyTemplatePath()));
    EXPECT_EQ(TemplateLines(), (QStringList{u"old = \"[IP]\";"_s, u"second"_s}));

    // With a section in the ini the file is only deleted.
    env.writeFile(QStringLiteral("program/Kestrix.web"), "newer\n");
    EXPECT_EQ(LoadFtpSettings().Lines, (QStringList{u"old = \"[IP]\";"_s, u"second"_s}));
    EXPECT_FALSE(QFile::exists(LegacyTemplatePath()));
}

TEST_F(FtpFormTest, ANewInstallationShowsTheDesignTemplate) {
    const TFtpFields f = OpenFtp();
    EXPECT_EQ(f.Lines, (QStringList{u"var MyIP = \"[IP]\";"_s, u"var LastUpdatet = \"[TIME]\";"_s}));
    EXPECT_TRUE(f.Host.isEmpty());
    EXPECT_FALSE(f.Active);
}

} // namespace
} // namespace kx
