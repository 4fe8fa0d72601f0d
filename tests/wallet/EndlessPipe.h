#pragma once

#include <QString>

#include <sys/types.h>

namespace kox::test {

// A named pipe that gives zeros without end to every reader that opens it, one after another,
// from a process of its own for as long as it lives.
class EndlessPipe {
public:
    explicit EndlessPipe(QString const& path);
    ~EndlessPipe();
    EndlessPipe(EndlessPipe const&) = delete;
    EndlessPipe& operator=(EndlessPipe const&) = delete;

    QString const& path() const { return path_; }
    bool stillAPipe() const;

private:
    QString path_;
    pid_t feeder_ = -1;
};

} // namespace kox::test
