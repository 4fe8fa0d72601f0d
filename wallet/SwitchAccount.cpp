#include "wallet/SwitchAccount.h"

#include "ui_SwitchAccount.h"

#include <QScrollBar>
#include <QStringListModel>

SwitchAccount::SwitchAccount(QWidget* parent, QJsonArray const& addresses, int currentRow)
    : QDialog(parent), ui(std::make_unique<Ui::SwitchAccount>())
{
    ui->setupUi(this);
    QStringList texts;
    for (QJsonValue const address : addresses)
        texts << address.toString();
    auto* model = new QStringListModel(texts, this);
    ui->accountsList->setModel(model);
    ui->accountsList->setCurrentIndex(model->index(currentRow, 0));
    // An address cut short, or one that has to be scrolled to, is easily taken for another: the
    // list is as wide as its widest address, with room for a scroll bar of the rows.
    QListView* list = ui->accountsList;
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width());
}

SwitchAccount::~SwitchAccount() = default;

int SwitchAccount::selectedRow() const
{
    // A current item the user deselected is no choice.
    QModelIndex const current = ui->accountsList->currentIndex();
    bool const chosen = current.isValid() && ui->accountsList->selectionModel()->isSelected(current);
    return chosen ? current.row() : -1;
}
