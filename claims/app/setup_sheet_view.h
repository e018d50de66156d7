// The "Setup" window over the sheet's model: a tab per page, OK and Cancel
// (no Apply, no Help) and the context-help button in the caption. A page's
// widget is made when the page is first shown, as its model opens then.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "claims/dialogs/setup_sheet.h"

class QDialogButtonBox;
class QTabWidget;

namespace corvix::app {

class CClaimsPropertyPageView;
class CCommunicationPropertyPageView;
class CEligibilityPropertyPageView;
class CExtraPayerNamesPPView;
class CGeneralPropertyPageView;
class CHipaaPropertyPageView;

class CSetupPropertySheetView : public QDialog {
public:
    // Makes the widget of a page the sheet's model was given with AddPage.
    using ExtraPageViews = std::function<QWidget*(int page, QWidget* parent)>;

    // Shows the model's active page (the sheet's DoModal opened it).
    CSetupPropertySheetView(CSetupPropertySheet& model, QWidget* parent = nullptr,
                            ExtraPageViews extraViews = {});

    // OK: the pages' fields into the models, then the sheet's checks; a
    // refused OK keeps the window open on the page to fix.
    void accept() override;
    void reject() override;

    QTabWidget* Tabs() const { return tabs_; }
    QDialogButtonBox* Buttons() const { return buttons_; }
    // A page's widget, null until the page was shown.
    QWidget* Page(int page) const { return views_[static_cast<size_t>(page)]; }
    CGeneralPropertyPageView* GeneralPage() const;
    CClaimsPropertyPageView* ClaimsPage() const;
    CHipaaPropertyPageView* HipaaPage() const;

private:
    void OnTabChanged(int index);
    // Makes the widgets of the pages the model has opened, brings the
    // model's active page to the front and shows every page's fields.
    void Sync();
    void TakeFields();
    void MakeView(int page);

    CSetupPropertySheet& model_;
    QTabWidget* tabs_;
    QDialogButtonBox* buttons_;
    ExtraPageViews extraViews_;
    std::vector<QWidget*> views_;
    bool syncing_ = false;
};

} // namespace corvix::app
