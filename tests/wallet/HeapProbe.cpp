#include "HeapProbe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace kox::test {

namespace {

// Sanitizers reserve terabytes of shadow memory as anonymous mappings; nothing of a program's
// own lives in a mapping that large.
constexpr std::uintptr_t largestRegion = std::uintptr_t{1} << 30;
constexpr std::size_t chunk = std::size_t{1} << 20;
constexpr std::size_t mapsRoom = std::size_t{4} << 20;
constexpr std::size_t mostRegions = 16384;
constexpr std::size_t mostTraces = 4096;

struct Region {
    std::uintptr_t start;
    std::uintptr_t end;
    char name[24];
};

struct Trace {
    std::uintptr_t address;
    std::size_t first;
    std::size_t characters;
    bool utf16;
    std::size_t region;
};

// Everything the probe works with while it reads, in one mapping of its own that is left out
// of the scan: a heap block of the probe would take the place of a freed block it is to read.
struct Arena {
    char maps[mapsRoom];
    Region regions[mostRegions];
    Trace traces[mostTraces];
    unsigned char block[chunk + 256];
};

bool belongsToNoFile(char const* name)
{
    return *name == '\0' || std::strcmp(name, "[heap]") == 0 || std::strncmp(name, "[stack", 6) == 0 ||
           std::strncmp(name, "[anon", 5) == 0;
}

void addRegion(Arena& arena, std::size_t& count, std::uintptr_t start, std::uintptr_t end, char const* name)
{
    if (start >= end || count >= mostRegions)
        return;
    Region& region = arena.regions[count++];
    region.start = start;
    region.end = end;
    std::snprintf(region.name, sizeof region.name, "%s", name);
}

// The writable mappings of no file, read from /proc/self/maps without a heap block, less the
// arena itself (its mapping may have been merged with a neighbour's). Of this thread's stack
// only the live frames count, from the caller's up: below them lie frames of calls that have
// returned, whatever their code spilled there, overwritten by the next call as deep.
std::size_t readRegions(Arena& arena, std::uintptr_t liveStack)
{
    auto const arenaStart = reinterpret_cast<std::uintptr_t>(&arena);
    auto const arenaEnd = arenaStart + sizeof(Arena);
    int const maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return 0;
    std::size_t length = 0;
    for (ssize_t got = 1; got > 0 && length + 1 < mapsRoom; length += static_cast<std::size_t>(got > 0 ? got : 0))
        got = ::read(maps, arena.maps + length, mapsRoom - 1 - length);
    ::close(maps);
    arena.maps[length] = '\0';

    std::size_t count = 0;
    for (char* line = arena.maps; *line != '\0' && count < mostRegions;) {
        char* const next = std::strchr(line, '\n');
        if (next != nullptr)
            *next = '\0';
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, permissions, &nameAt) >= 3) {
            char const* name = nameAt > 0 ? line + nameAt : "";
            if (std::strcmp(name, "[stack]") == 0 && start <= liveStack && liveStack < end)
                start = liveStack;
            if (permissions[0] == 'r' && permissions[1] == 'w' && belongsToNoFile(name) && end - start <= largestRegion) {
                addRegion(arena, count, start, std::min<std::uintptr_t>(end, arenaStart), name);
                addRegion(arena, count, std::max<std::uintptr_t>(start, arenaEnd), end, name);
            }
        }
        line = next != nullptr ? next + 1 : line + std::strlen(line);
    }
    return count;
}

class Scanner {
public:
    Scanner(char const* secret, std::size_t shortestRun) : secret_(secret), length_(std::strlen(secret)), shortest_(shortestRun)
    {
        position_.fill(-1);
        for (std::size_t i = 0; i < length_; ++i)
            position_[static_cast<unsigned char>(secret[i])] = static_cast<int>(i);
    }

    // Looks for runs that start in the first `starts` bytes of the block; the block holds enough
    // bytes past them for the longest run.
    void scan(unsigned char const* block, std::size_t starts, std::size_t size, std::uintptr_t address, std::size_t region,
              Arena& arena, std::size_t& found) const
    {
        for (std::size_t i = 0; i < starts;) {
            int const at = position_[block[i]];
            if (at < 0) {
                ++i;
                continue;
            }
            std::size_t const k = static_cast<std::size_t>(at);
            std::size_t narrow = 0;
            while (i + narrow < size && k + narrow < length_ && block[i + narrow] == static_cast<unsigned char>(secret_[k + narrow]))
                ++narrow;
            std::size_t wide = 0;
            while (i + 2 * wide + 1 < size && k + wide < length_ &&
                   block[i + 2 * wide] == static_cast<unsigned char>(secret_[k + wide]) && block[i + 2 * wide + 1] == 0)
                ++wide;
            if (narrow < shortest_ && wide < shortest_) {
                ++i;
                continue;
            }
            bool const utf16 = wide >= narrow;
            if (found < mostTraces)
                arena.traces[found++] = {address + i, k, utf16 ? wide : narrow, utf16, region};
            i += utf16 ? 2 * wide : narrow;
        }
    }

private:
    char const* secret_;
    std::size_t length_;
    std::size_t shortest_;
    std::array<int, 256> position_;
};

} // namespace

std::vector<SecretTrace> findSecretTraces(char const* secret, std::size_t shortestRun)
{
    Scanner const scanner(secret, shortestRun);
    void* const mapped = ::mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    auto& arena = *static_cast<Arena*>(mapped);
    std::size_t const regions = readRegions(arena, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    std::size_t found = 0;
    int const memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    for (std::size_t r = 0; memory >= 0 && r < regions; ++r) {
        Region const& region = arena.regions[r];
        for (std::uintptr_t at = region.start; at < region.end; at += chunk) {
            std::uintptr_t const end = std::min<std::uintptr_t>(region.end, at + chunk);
            std::size_t const wanted = static_cast<std::size_t>(std::min<std::uintptr_t>(sizeof arena.block, region.end - at));
            ssize_t const read = ::pread(memory, arena.block, wanted, static_cast<off_t>(at));
            if (read <= 0)
                continue;
            std::size_t const size = static_cast<std::size_t>(read);
            scanner.scan(arena.block, std::min(size, end - at), size, at, r, arena, found);
        }
    }
    if (memory >= 0)
        ::close(memory);

    std::vector<SecretTrace> traces;
    for (std::size_t i = 0; i < found; ++i) {
        Trace const& trace = arena.traces[i];
        traces.push_back({trace.address, trace.first, trace.characters, trace.utf16, arena.regions[trace.region].name});
    }
    std::memset(mapped, 0, sizeof(Arena));
    ::munmap(mapped, sizeof(Arena));
    return traces;
}

std::string describe(std::vector<SecretTrace> const& traces)
{
    std::ostringstream text;
    for (SecretTrace const& trace : traces)
        text << std::hex << "0x" << trace.address << std::dec << ": characters " << trace.first + 1 << " to "
             << trace.first + trace.characters << " as "
             << (trace.utf16 ? "UTF-16" : "UTF-8") << " in " << (trace.region.empty() ? "an anonymous mapping" : trace.region)
             << "\n";
    return text.str();
}

} // namespace kox::test
