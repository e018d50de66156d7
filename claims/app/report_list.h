// A list view in report form as the setup dialogs use it: whole-row
// selection, one header of fixed columns, rows in the model's order.
#pragma once

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QTreeWidget>

#include <vector>

namespace corvix::app {

inline QTreeWidget* NewReportList(const QStringList& columns, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}

// Column widths as fractions of the list's width less a vertical scroll
// bar's width.
inline void SetColumnFractions(QTreeWidget* list, const std::vector<double>& fractions) {
    int width = list->width() - list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                2 * list->frameWidth();
    for (size_t i = 0; i < fractions.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), static_cast<int>(width * fractions[i]));
}

// Selects and focuses `row` (none for -1) without side effects on the
// caller's selection handler, and scrolls it into view.
inline void ShowSelectedRow(QTreeWidget* list, int row) {
    QSignalBlocker block(list);
    list->clearSelection();
    if (row < 0 || row >= list->topLevelItemCount()) return;
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

} // namespace corvix::app
