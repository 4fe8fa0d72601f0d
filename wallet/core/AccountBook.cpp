/*
 * Keeps one record per wallet account in a vector and updates it from server replies and payment
 * news, finding each account by address through indexOf. add and removeLast change only the end of
 * the list, so the indices of the other accounts stay valid. The apply methods change only
 * accounts whose address is in the book, and they return the indices they changed.
 */
#include "wallet/core/AccountBook.h"

#include <utility>

void AccountBook::add(QString const& address)
{
    accounts_.push_back({address, 0, 0, {}});
}

void AccountBook::removeLast()
{
    accounts_.pop_back();
}

std::optional<std::size_t> AccountBook::indexOf(QString const& address) const
{
    // A wallet has a handful of accounts: a scan is the quickest look-up.
    for (std::size_t index = 0; index < accounts_.size(); ++index)
        if (accounts_[index].address == address)
            return index;
    return std::nullopt;
}

QJsonArray AccountBook::addresses() const
{
    QJsonArray list;
    for (Account const& account : accounts_)
        list.append(account.address);
    return list;
}

void AccountBook::forgetBalance(std::size_t index)
{
    // at() throws std::out_of_range for a bad index; the apply methods index directly because
    // indexOf has already checked the index.
    accounts_.at(index).balance = 0;
}

std::optional<std::size_t> AccountBook::applyAccountInfo(AccountState const& state)
{
    auto const index = indexOf(state.account);
    // An address that is not in the book changes nothing and returns nullopt.
    if (index) {
        accounts_[*index].sequence = state.sequence;
        accounts_[*index].balance = state.balance;
    }
    return index;
}

std::optional<std::size_t> AccountBook::applyAccountTx(AccountHistory reply)
{
    auto const index = indexOf(reply.account);
    if (index)
        accounts_[*index].history.replace(std::move(reply.rows));
    return index;
}

std::vector<std::size_t> AccountBook::applyPayment(TransactionNews const& news)
{
    for (AccountRootChange const& root : news.accountRoots) {
        // Roots of accounts outside the book are skipped.
        if (auto const index = indexOf(root.account)) {
            accounts_[*index].balance = root.balance;
            accounts_[*index].sequence = root.sequence;
        }
    }
    std::vector<std::size_t> added;
    auto addRow = [&](QString const& address, bool negative) {
        auto const index = indexOf(address);
        // addNewest answers false for a row the history already holds, so such an account is not
        // reported.
        if (index && accounts_[*index].history.addNewest(
                         HistoryRow(news.date, news.amount, negative, news.transaction, news.transactionText)))
            added.push_back(*index);
    };
    // The sender's row is added before the receiver's, so the sender's index comes first in the
    // result.
    addRow(news.account, true);
    addRow(news.destination, false);
    return added;
}
