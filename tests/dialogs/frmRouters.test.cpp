#include "monitor/dialogs/frmRouters.h"

#include "common/SharedRoutines.h"
#include "monitor/core/app/CopyCommands.h"
#include "monitor/core/base/LanguageTable.h"
#include "monitor/core/base/UnitState.h"
#include "monitor/core/forms/NewRouter.h"
#include "monitor/core/forms/Routers.h"
#include "monitor/core/settings/RouterDatabase.h"
#include "monitor/core/settings/SettingsState.h"
#include "monitor/core/settings/StoreKeys.h"
#include "monitor/core/tray/DialogLaunch.h"
#include "monitor/dialogs/frmNewRouter.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/dialogs/RouterDialogsFixture.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kx {
namespace {

class RoutersFormTest : public test::RouterDialogsTest {
protected:
    RoutersFormTest()
        : RouterDialogsTest(
              "[Own Router 2]\r\nRelease=u05.06.2025\r\nAuthor=me@example.org\r\nIsImported=True\r\n"
              "[Plain Box]\r\nRelease=c01.01.2020\r\n") {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("Rutanvo"), GetVersion());
    }
    static QStringList Captions(QObject& form) {
        QStringList captions;
        QListWidget* list = Control<QListWidget>(form, "ListView1");
        for (int i = 0; i < list->count(); ++i)
            captions << list->item(i)->text();
        return captions;
    }
    static void Select(QObject& form, int row) {
        QListWidget* list = Control<QListWidget>(form, "ListView1");
        list->setCurrentRow(row);
    }
};

TEST_F(RoutersFormTest, TheListShowsEveryEntryAndTheSelectedOnesInfo) {
    TRouters form;
    EXPECT_EQ(Captions(form), (QStringList{QStringLiteral("Quelm-Verlane (default)"),
                                           QStringLiteral("Direct Connection without a Router"),
                                           QStringLiteral("\"Least Line\" - IP from Internet"),
                                           QStringLiteral("Own Router 2"), QStringLiteral("Plain Box")}));
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn1")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn5")->isEnabled());
    EXPECT_TRUE(ui.shown.empty());

    Select(form, 3);
    EXPECT_EQ(Control<QLabel>(form, "Label5")->text(), QStringLiteral("Updated on 05.06.2025 by "));
    EXPECT_EQ(Control<QLabel>(form, "Label2")->text(), QStringLiteral("me@example.org"));
    EXPECT_EQ(Control<QLabel>(form, "Label2")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(Control<QLabel>(form, "Label2")->isVisibleTo(&form));
    EXPECT_TRUE(Control<QPushButton>(form, "BitBtn1")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(form, "BitBtn5")->isEnabled());
    EXPECT_EQ(Control<QListWidget>(form, "ListView1")->toolTip(),
              QStringLiteral("<qt>Own Router 2: Updated on 05.06.2025 by </qt>"));

    // A built-in entry after an imported one: no export, no author.
    Select(form, 1);
    EXPECT_EQ(Control<QLabel>(form, "Label5")->text(), Language().Label_RoutersNIC);
    EXPECT_FALSE(Control<QLabel>(form, "Label2")->isVisibleTo(&form));
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn5")->isEnabled());
}

TEST_F(RoutersFormTest, ActivateClosesWithTheFlagAndAbortWithout) {
    {
        TRouters form;
        Select(form, 1);
        ui.answers = {TModalResult::Yes};
        Control<QPushButton>(form, "BitBtn1")->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.ResultFlag(), 1);
        EXPECT_EQ(TMemIniFile(ProgramIniPath())
                      .ReadString(QStringLiteral("Direct"), QStringLiteral("NoRouter"), {}),
                  QStringLiteral("1"));
    }
    const QByteArray program = test::TempEnv::readFile(ProgramIniPath());
    {
        TRouters form;
        form.resize(600, 450);
        Select(form, 3);
        Control<QPushButton>(form, "BitBtn2")->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.ResultFlag(), 0);
    }
    EXPECT_EQ(test::TempEnv::readFile(ProgramIniPath()), program);
    // Every closing stores the window's size, which the next opening takes.
    TRouters again;
    EXPECT_EQ(again.size(), QSize(600, 450));
}

TEST_F(RoutersFormTest, AProfileDroppedOnTheListIsImportedAndListed) {
    TRouters form;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(
        env.writeFile(QStringLiteral("drop/new.kxr_def"), "[Dropped One]\r\nBrand=D\r\n"))});
    QWidget* viewport = Control<QListWidget>(form, "ListView1")->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(Captions(form).contains(QStringLiteral("Dropped One")));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, QStringLiteral("Router-Profile \"Dropped One\" successfull imported."));
    delete mime;
}

TEST_F(RoutersFormTest, AnotherCopysRenewRoutersRefillsTheOpenList) {
    TRouters form;
    DialogBusy(TDialog::Routers) = true;
    TMemIniFile db(RoutersIniPath());
    db.WriteString(QStringLiteral("Imported Elsewhere"), QStringLiteral("Brand"), QStringLiteral("E"));
    db.UpdateFile();
    WMCopyData(QStringLiteral("RenewRouters"));
    EXPECT_EQ(Captions(form).last(), QStringLiteral("Imported Elsewhere"));
    DialogBusy(TDialog::Routers) = false;
}

TEST_F(RoutersFormTest, NewListsADefinitionThatTheEditorInserted) {
    TRouters form;
    TNewRouterFields f = Complete();
    f.Name = QStringLiteral("Fresh Router");
    QTimer::singleShot(0, &form, [&] {
        form.NewRouter().Fill(f);
        QLineEdit* name = Control<QLineEdit>(form.NewRouter(), "Edit11");
        emit name->textEdited(name->text());
        Control<QPushButton>(form.NewRouter(), "BitBtn3")->click();
    });
    Control<QPushButton>(form, "BitBtn4")->click();
    EXPECT_EQ(frmNewRouter::Unit().NewRouterResult, 0);
    EXPECT_EQ(Captions(form).last(), QStringLiteral("Fresh Router"));
}

// A database long enough that the list wraps into a second column.
QByteArray ManyRouters() {
    QByteArray db;
    for (int i = 1; i <= 40; ++i)
        db += "[Box " + QByteArray::number(i) + "]\r\nRelease=c01.01.2020\r\n";
    return db;
}

class RoutersSelectionTest : public test::RouterDialogsTest {
protected:
    RoutersSelectionTest() : RouterDialogsTest(ManyRouters()) {
        TRegistry reg;
        reg.OpenKey(QString::fromLatin1(ProductKey), true);
        reg.WriteString(QStringLiteral("Rutanvo"), GetVersion());
    }
    // The list lays its columns out a moment after a resize; bounded.
    static void Settle() {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static void Mouse(QWidget* viewport, QEvent::Type type, QPoint at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

TEST_F(RoutersSelectionTest, OpensWithNothingSelectedEvenWhenTheListGetsTheFocus) {
    TRouters form;
    form.show();
    QListWidget* list = Control<QListWidget>(form, "ListView1");
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(list, &focus);
    Settle();
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(Control<QPushButton>(form, "BitBtn1")->isEnabled());
    EXPECT_FALSE(Control<QLabel>(form, "Label5")->isVisible());
    emit list->itemDoubleClicked(list->item(0));
    Control<QPushButton>(form, "BitBtn1")->click();
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(form.isVisible());
}

// The first entry of the second column, clicked with the mouse held a moment and moved a pixel:
// the info line appears, and the list must not re-flow another entry under the pointer.
TEST_F(RoutersSelectionTest, TheClickedEntryStaysSelectedWhenTheInfoLineAppears) {
    TRouters form;
    form.resize(520, 400);
    form.show();
    // Opened without the list holding the focus (as from the tray), and refilled: nothing current.
    Control<QPushButton>(form, "BitBtn2")->setFocus();
    form.FillRouterList();
    Settle();
    QListWidget* list = Control<QListWidget>(form, "ListView1");
    int clicked = 1;
    while (clicked < list->count() &&
           list->visualItemRect(list->item(clicked)).left() == list->visualItemRect(list->item(0)).left())
        ++clicked;
    ASSERT_LT(clicked, list->count()) << "the list does not wrap";
    const int listHeight = list->height();
    const QPoint at = list->visualItemRect(list->item(clicked)).center();

    Mouse(list->viewport(), QEvent::MouseButtonPress, at);
    Settle();
    Mouse(list->viewport(), QEvent::MouseMove, at + QPoint(1, 0));
    Mouse(list->viewport(), QEvent::MouseButtonRelease, at + QPoint(1, 0));
    Settle();

    EXPECT_TRUE(Control<QLabel>(form, "Label5")->isVisible());
    EXPECT_EQ(list->height(), listHeight);
    ASSERT_EQ(list->selectedItems().size(), 1);
    const QString caption = list->item(clicked)->text();
    EXPECT_EQ(list->selectedItems().front()->text(), caption);
    EXPECT_EQ(list->toolTip(),
              QStringLiteral("<qt>") + caption + QStringLiteral(": Created on 01.01.2020</qt>"));

    ui.answers = {TModalResult::Yes};
    Control<QPushButton>(form, "BitBtn1")->click();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(QLatin1Char('"') + caption + QLatin1Char('"')));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace
} // namespace kx
