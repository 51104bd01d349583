#pragma once
// The installer's about box: program and version, builder credit, the maker's web and mail links.

#include <QDialog>

#include <memory>

namespace Ui {
class Infos;
}

namespace kx::setup {

class TSetupUserInterface;

class TInfos : public QDialog {
    Q_OBJECT
public:
    TInfos(TSetupUserInterface& ui, QWidget* parent);
    ~TInfos() override;

    void BitBtn1Click();
    void Label5Click(); // the web site: also the clicks of Image8 and Label4
    void Label6Click(); // the mail link

    Ui::Infos* Form() const { return form_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Infos> form_;
    TSetupUserInterface& ui_;
};

} // namespace kx::setup
