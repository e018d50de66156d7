/*
 * Keeps a tab window and the sheet's model in step. Each tab starts as an empty holder, and Sync
 * fills it once the model reports that the page has a window. Edits travel from widgets to models
 * in TakeFields, on a tab change and on OK; Sync brings the model's state back to the window.
 * TakeFields must therefore come before Sync, or the refresh would overwrite what the user typed.
 */
#include "setup_sheet_view.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "claims_page_view.h"
#include "communication_page_view.h"
#include "eligibility_page_view.h"
#include "extra_payer_names_page_view.h"
#include "general_page_view.h"
#include "hipaa_page_view.h"
#include "qt_text.h"

namespace corvix::app {

CSetupPropertySheetView::CSetupPropertySheetView(CSetupPropertySheet& model, QWidget* parent,
                                                 ExtraPageViews extraViews)
    : QDialog(parent), model_(model), extraViews_(std::move(extraViews)),
      views_(static_cast<size_t>(model.PageCount()), nullptr) {
    setWindowTitle(ToQt(model_.Caption()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    tabs_ = new QTabWidget(this);
    for (int page = 0; page < model_.PageCount(); ++page) {
        auto* holder = new QWidget(tabs_);
        new QVBoxLayout(holder);
        holder->layout()->setContentsMargins(0, 0, 0, 0);
        tabs_->addTab(holder, ToQt(model_.PageTitle(page)));
    }
    // Every tab shows in the row: no scroll arrows and no shortened titles
    // hide a page the user has not opened yet.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons_);
    const QSize least = minimumSizeHint();
    // The size hint is taken while the holders are still empty, so 560 by 520 is the floor: a hint
    // of 700 by 300 gives 700 by 520.
    resize(std::max(least.width(), 560), std::max(least.height(), 520));

    // QDialog::accept and reject are virtual, so these connections reach the overrides below.
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the tabs are added, because adding the first one already changes the current
    // index.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    Sync();
}

CGeneralPropertyPageView* CSetupPropertySheetView::GeneralPage() const {
    // The unchecked cast relies on MakeView storing this class, and no other, at this index.
    return static_cast<CGeneralPropertyPageView*>(views_[kGeneralPage]);
}

CClaimsPropertyPageView* CSetupPropertySheetView::ClaimsPage() const {
    return static_cast<CClaimsPropertyPageView*>(views_[kClaimsPage]);
}

CHipaaPropertyPageView* CSetupPropertySheetView::HipaaPage() const {
    return static_cast<CHipaaPropertyPageView*>(views_[kHipaaPage]);
}

void CSetupPropertySheetView::MakeView(int page) {
    QWidget* holder = tabs_->widget(page);
    QWidget* view = nullptr;
    switch (page) {
    case kGeneralPage:
        view = new CGeneralPropertyPageView(model_.General(), holder);
        break;
    case kClaimsPage:
        view = new CClaimsPropertyPageView(model_.Claims(), holder);
        break;
    case kHipaaPage:
        view = new CHipaaPropertyPageView(model_.Hipaa(), holder);
        break;
    case kPayerNamesPage:
        view = new CExtraPayerNamesPPView(model_.PayerNames(), holder);
        break;
    case kCommunicationPage:
        view = new CCommunicationPropertyPageView(model_.Communication(), holder);
        break;
    case kEligibilityPage:
        view = new CEligibilityPropertyPageView(model_.Eligibility(), holder);
        break;
    default:
        if (extraViews_) view = extraViews_(page, holder);
        // The slot stays null, so the next Sync asks for this page again.
        if (view == nullptr) return;
        break;
    }
    holder->layout()->addWidget(view);
    views_[static_cast<size_t>(page)] = view;
}

void CSetupPropertySheetView::TakeFields() {
    // A page without a widget is skipped and its model keeps its values. The payer names page and
    // the extra pages are not read here.
    if (GeneralPage()) GeneralPage()->TakeFields();
    if (ClaimsPage()) ClaimsPage()->TakeFields();
    if (HipaaPage()) HipaaPage()->TakeFields();
    if (auto* v = static_cast<CCommunicationPropertyPageView*>(views_[kCommunicationPage]))
        v->TakeFields();
    if (auto* v = static_cast<CEligibilityPropertyPageView*>(views_[kEligibilityPage]))
        v->TakeFields();
}

void CSetupPropertySheetView::Sync() {
    // setCurrentIndex emits currentChanged before it returns; the flag stops OnTabChanged from
    // calling Sync again from inside Sync.
    syncing_ = true;
    for (int page = 0; page < model_.PageCount(); ++page)
        if (model_.HasWindow(page) && !views_[static_cast<size_t>(page)]) MakeView(page);
    tabs_->setCurrentIndex(model_.ActivePage());
    syncing_ = false;
    if (GeneralPage()) GeneralPage()->ShowFields();
    if (ClaimsPage()) ClaimsPage()->ShowFields();
    if (HipaaPage()) HipaaPage()->ShowFields();
}

void CSetupPropertySheetView::OnTabChanged(int index) {
    if (syncing_) return;
    TakeFields();
    // The model hears of the change before Sync, which then shows whatever page the model reports
    // as active, even if it is not the tab clicked.
    model_.SetActivePage(index);
    Sync();
}

void CSetupPropertySheetView::accept() {
    TakeFields();
    if (!model_.OnOk()) {
        // Must run before the focus calls: the refused OK may have made another page active, whose
        // widget is made here, and ApplyFocus is called without a null test.
        Sync();
        switch (model_.ActivePage()) {
        case kGeneralPage:
            GeneralPage()->ApplyFocus();
            break;
        case kClaimsPage:
            ClaimsPage()->ApplyFocus();
            break;
        case kHipaaPage:
            HipaaPage()->ApplyFocus();
            break;
        default:
            break;
        }
        return;
    }
    QDialog::accept();
}

void CSetupPropertySheetView::reject() {
    // The fields are not taken, but edits from earlier tab changes are already in the models, so
    // the model is told of the cancel.
    model_.OnCancel();
    QDialog::reject();
}

} // namespace corvix::app
