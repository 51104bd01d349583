#pragma once
// The user DNS service editor: a new service, or one of the program ini's, to save, delete,
// export or submit. Its logic is monitor/core/forms/FreeDNS.

#include "monitor/core/forms/FreeDNS.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TFreeDNS;
}

namespace kx {

struct TProfileEditorControls;

class TFreeDNS : public QDialog {
    Q_OBJECT
public:
    TFreeDNS();
    explicit TFreeDNS(const TDialogPreset& preset);
    ~TFreeDNS() override;

    void Fill(const TFreeDnsFields& fields);
    TFreeDnsFields Collect() const;

private:
    void FormCreate();
    void Edit1Change();
    TProfileEditorControls Controls() const;

    std::unique_ptr<Ui::TFreeDNS> ui;
};

} // namespace kx
