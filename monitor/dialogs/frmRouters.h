#pragma once
// The router list: the built-in entries and the router database, activation, export, submission,
// dropped router profiles and the New button, which opens the definition editor.

#include <QDialog>

#include <memory>

class QAction;
class QListWidgetItem;
class QMenu;

namespace Ui {
class TRouters;
}

namespace kx {

class TNewRouter;

class TRouters : public QDialog {
    Q_OBJECT
public:
    TRouters();
    ~TRouters() override;

    // RouterActivated: 1 when a router was activated.
    int ResultFlag() const;
    void FillRouterList();
    // The definition editor, created with the list and kept while it is open.
    TNewRouter& NewRouter() { return *newRouter_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every way of closing stores the window's size and position.
    void done(int result) override;

private:
    void MyInfo(int index);
    void BitBtn1Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void Export1Click();
    void Send1Click();
    void Label2Click();
    const QListWidgetItem* SelectedItem() const;
    int SelectedIndex() const;
    QString SelectedCaption() const;

    std::unique_ptr<Ui::TRouters> ui;
    QMenu* PopupMenu1 = nullptr;
    QAction* Send1 = nullptr;
    QAction* Export1 = nullptr;
    std::unique_ptr<TNewRouter> newRouter_;
    QString author_;
};

} // namespace kx
