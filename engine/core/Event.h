#pragma once
// A static event: handlers run in subscription order. Components subscribe when enabled and
// unsubscribe when disabled with the same key (usually `this`).
#include <algorithm>
#include <functional>
#include <vector>

namespace vm {

template <class... Args>
class Event {
public:
    void Add(const void* key, std::function<void(Args...)> fn) { handlers_.push_back({key, std::move(fn), true}); }
    void Remove(const void* key) {
        for (auto& h : handlers_)
            if (h.key == key) h.alive = false;
        if (depth_ == 0) Compact();
    }
    bool HasSubscribers() const {
        return std::any_of(handlers_.begin(), handlers_.end(), [](auto& h) { return h.alive; });
    }
    // Handlers added while raising wait for the next raise; removed ones are skipped at once.
    void Raise(Args... args) {
        ++depth_;
        size_t n = handlers_.size();
        for (size_t i = 0; i < n; ++i)
            if (handlers_[i].alive) {
                auto fn = handlers_[i].fn; // the handler may remove itself
                fn(args...);
            }
        if (--depth_ == 0) Compact();
    }
    void Clear() { handlers_.clear(); }

private:
    struct Handler {
        const void* key;
        std::function<void(Args...)> fn;
        bool alive;
    };
    void Compact() {
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [](auto& h) { return !h.alive; }),
                        handlers_.end());
    }
    std::vector<Handler> handlers_;
    int depth_ = 0;
};

} // namespace vm
