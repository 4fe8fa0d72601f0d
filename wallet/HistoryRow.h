#pragma once

#include <QString>

#include <vector>

// The five texts of one history entry: date, transaction type, hash, amount, transaction JSON.
using HistoryRow = std::vector<QString>;
