#pragma once
// An allocator for the few big buffers of the music (a track's mix and the kept 16-bit track):
// pages straight from the system, returned to it the moment the buffer is freed. Through
// malloc a freed track stayed resident: once a big block has been freed, glibc serves the next
// ones from its arenas and keeps up to twice that much free space on top of a thread's arena
// (which malloc_trim does not give back).
#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace vm {

template <class T>
struct SystemPagesAllocator {
    using value_type = T;
    SystemPagesAllocator() = default;
    template <class U>
    SystemPagesAllocator(const SystemPagesAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 0) return nullptr;
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (p) munmap(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const SystemPagesAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace vm
