#include "protocol/LocalValue.h"

#include <boost/thread/tss.hpp>

namespace ondine::detail {

LocalValues& LocalValues::ofThisThread()
{
    // Boost deletes a thread's table when the thread ends, threads of the standard library
    // included; the table of the thread that ends the process goes with this holder.
    static boost::thread_specific_ptr<LocalValues> tables;
    LocalValues* table = tables.get();
    if (table == nullptr) {
        auto made = std::make_unique<LocalValues>();
        tables.reset(made.get());
        table = made.release();
    }
    return *table;
}

} // namespace ondine::detail
