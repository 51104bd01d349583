// The application object's program-wide choices: one password character, and the toolkit's notes
// of a normal start kept off stderr while every other message still gets through.

#include "monitor/dialogs/Application.h"

#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace kx {
namespace {

QStringList printed;

void Capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    printed << message;
}

TEST(DialogApplication, EveryPasswordFieldEchoesAStar) {
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), u'*');
    // Also a field with a style sheet of its own, which Qt serves by a style of its own.
    edit.setStyleSheet(QStringLiteral("color: black;"));
    EXPECT_EQ(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), u'*');
}

TEST(DialogApplication, TheToolkitsStartNotesAreDroppedOurMessagesKept) {
    const QtMessageHandler before = qInstallMessageHandler(Capture);
    FilterToolkitNoise();
    FilterToolkitNoise(); // a second call must not chain the filter to itself
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-x'");
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("PulseAudioService: Context terminated.");
    qWarning("Kestrix: the sound file /x.wav cannot be read");
    qWarning("QStandardPaths: wrong permissions on runtime directory /run/user/1");
    qCritical("PulseAudio is not the start of a toolkit note");
    qInstallMessageHandler(before);
    EXPECT_EQ(
        printed,
        (QStringList{QStringLiteral("Kestrix: the sound file /x.wav cannot be read"),
                     QStringLiteral("QStandardPaths: wrong permissions on runtime directory /run/user/1"),
                     QStringLiteral("PulseAudio is not the start of a toolkit note")}));
}

} // namespace
} // namespace kx
