#include "runtime/memory.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace torva {

namespace {

// From this size on a block is mapped from the system rather than taken from the heap.
constexpr std::size_t kMappedBytes = std::size_t{256} * 1024;

}  // namespace

void* zeroed_block(std::size_t bytes) {
    if (bytes < kMappedBytes) return std::calloc(bytes, 1);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void release_zeroed(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    if (bytes < kMappedBytes)
        std::free(p);
    else
        ::munmap(p, bytes);
}

void rezero_block(void* p, std::size_t bytes) {
    if (p == nullptr || bytes == 0) return;
    auto* b = static_cast<unsigned char*>(p);
    if (bytes >= kMappedBytes) {
        const long page = ::sysconf(_SC_PAGESIZE);
        const std::size_t whole = page > 0 ? bytes / static_cast<std::size_t>(page) * static_cast<std::size_t>(page) : 0;
        // The block is a private anonymous mapping starting on a page: its whole pages
        // are dropped, the part of a page at its end is cleared by hand.
        if (whole > 0 && ::madvise(p, whole, MADV_DONTNEED) == 0) {
            std::memset(b + whole, 0, bytes - whole);
            return;
        }
    }
    if (std::any_of(b, b + bytes, [](unsigned char v) { return v != 0; })) std::memset(b, 0, bytes);
}

namespace {

// Keeps the smaller of `have` and a limit; 0 stands for "not known".
void lower_to(double& have, double limit) {
    if (limit > 0.0 && (have <= 0.0 || limit < have)) have = limit;
}

// A limit file's number; 0 for "max", a missing file or anything else.
double limit_file(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return 0.0;
    return std::stod(word);
}

// The control-group limits of this process: for each hierarchy line of
// /proc/self/cgroup, the group's own limit and its parents' (a parent's limit binds
// too), under the usual mount points.
void lower_to_cgroup(double& have) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string root;
        std::string file;
        if (controllers.empty()) {
            root = "/sys/fs/cgroup";
            file = "/memory.max";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            root = "/sys/fs/cgroup/memory";
            file = "/memory.limit_in_bytes";
        } else {
            continue;
        }
        while (true) {
            lower_to(have, limit_file(root + path + file));
            if (path.empty() || path == "/") break;
            path.erase(path.rfind('/'));
        }
    }
}

void lower_to_rlimit(double& have, int resource) {
    rlimit lim{};
    if (getrlimit(resource, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) lower_to(have, static_cast<double>(lim.rlim_cur));
}

}  // namespace

double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0.0;
    return static_cast<double>(pages) * static_cast<double>(page_size);
}

double usable_memory_bytes() {
    double have = physical_memory_bytes();
    lower_to_cgroup(have);
    lower_to_rlimit(have, RLIMIT_AS);
    lower_to_rlimit(have, RLIMIT_DATA);
    return have;
}

}  // namespace torva
