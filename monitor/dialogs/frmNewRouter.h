#pragma once
// The router definition editor: the detection of a router's markers from its offline and online
// status page, and the new definition's names and connection type.

#include "monitor/core/forms/NewRouter.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TNewRouter;
}

namespace kx {

class TNewRouter : public QDialog {
    Q_OBJECT
public:
    TNewRouter();
    ~TNewRouter() override;

    void Fill(const TNewRouterFields& fields);
    TNewRouterFields Collect() const;

private:
    void Edit1Change();
    void Edit5Change();
    void BitBtn1Click();

    std::unique_ptr<Ui::TNewRouter> ui;
    bool findEnabled_ = false; // once allowed, Find stays enabled
    bool detecting_ = false;
};

} // namespace kx
