#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kox::test {

// Fault injection for the file operations of a save. While a FileFaults lives, the C library's
// file calls made on its thread on paths in its folder are recorded, and one of them can be made
// to fail, or the disk made to run full. Qt's file classes reach the C library through the same
// calls, so a QSaveFile meets the faults just as the project's own code does.
class FileFaults {
public:
    enum class Step { Open, Write, Sync, Chmod, Link, Rename, Unlink, Close, Lock };

    struct Call {
        Step step;
        std::string path;
        // Of a write: the bytes it was asked to write.
        std::size_t bytes = 0;
    };

    explicit FileFaults(std::string folder);
    ~FileFaults();
    FileFaults(FileFaults const&) = delete;
    FileFaults& operator=(FileFaults const&) = delete;

    // The call with this index in the order of calls (counting from 0) fails with error.
    void failCall(std::size_t index, int error);
    // Every call of the step fails with error, as on a file system that cannot make it (link()
    // on FAT, flock() where no lock is given).
    void failEvery(Step step, int error);
    // Writes past this many bytes in all are cut short, then fail with ENOSPC.
    void limitSpace(std::size_t bytes);

    std::vector<Call> const& calls() const { return calls_; }
    // Whether the planned fault has happened.
    bool struck() const { return struck_; }

    // Whether a plan is active on this thread: only then are the calls looked at.
    static bool armed() noexcept;
    // The interposed calls ask the plan of their thread: 0 to go ahead (for a write, bytes is
    // lowered to what still fits), or the error to fail with.
    static int faultFor(Step step, std::string const& path, std::size_t* bytes = nullptr);

private:
    int decide(Step step, std::string const& path, std::size_t* bytes);

    std::string folder_;
    std::vector<Call> calls_;
    std::size_t failing_ = static_cast<std::size_t>(-1);
    int error_ = 0;
    std::vector<std::pair<Step, int>> failingSteps_;
    std::size_t space_ = static_cast<std::size_t>(-1);
    bool struck_ = false;
    FileFaults* previous_;
};

char const* stepName(FileFaults::Step step);

// The errors that the calls of a step can give on a local disk, as their manual pages list them:
// those of a full disk or quota, a failing or read-only disk, refused access, a name that is
// taken or gone, a signal, a file system that cannot do the call, and the like.
std::vector<int> const& errorsOf(FileFaults::Step step);

// The name of an error, such as "EIO".
std::string errorName(int error);

} // namespace kox::test
