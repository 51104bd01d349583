#pragma once
// The script editor: a new script, or one of the program ini's, to save, delete, export or
// submit. Its logic is monitor/core/forms/Script.

#include "monitor/core/forms/Script.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TScript;
}

namespace kx {

struct TProfileEditorControls;

class TScript : public QDialog {
    Q_OBJECT
public:
    TScript();
    explicit TScript(const TDialogPreset& preset);
    ~TScript() override;

    void Fill(const TScriptFields& fields);
    TScriptFields Collect() const;

private:
    void FormCreate();
    void Edit1Change();
    void ComboBox1Change(int protocol);
    void ApplyProtocolView(int protocol);
    void Edit3Change();
    void ListBox1Click();
    void ShowLineButtons(const TLineButtons& buttons);
    void EditLines(void (*edit)(TScriptFields&, int, const QString&));
    TProfileEditorControls Controls() const;

    std::unique_ptr<Ui::TScript> ui;
    int protocol_ = spHTTP; // kept when the stored value is none of the list's
};

} // namespace kx
