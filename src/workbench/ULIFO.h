#pragma once

// A last-in-first-out stack of objects that may own them.

#include <vector>

template <typename T>
class TLIFO {
public:
    explicit TLIFO(bool ownsObjects = false) : FOwnsObjects(ownsObjects) {}
    ~TLIFO() { Clear(); }
    TLIFO(const TLIFO&) = delete;
    TLIFO& operator=(const TLIFO&) = delete;

    bool OwnsObjects() const { return FOwnsObjects; }
    int Count() const { return int(FItems.size()); }
    bool Empty() const { return FItems.empty(); }

    void Push(T* object) { FItems.push_back(object); }
    // Removes the top object and returns it (the caller takes it over); null when empty.
    T* Pop() {
        if (FItems.empty())
            return nullptr;
        T* top = FItems.back();
        FItems.pop_back();
        return top;
    }
    // The top object, left in place; null when empty.
    T* Peek() const { return FItems.empty() ? nullptr : FItems.back(); }
    // Pops every object, deleting them when the stack owns its objects.
    void Clear() {
        while (!FItems.empty()) {
            T* object = Pop();
            if (FOwnsObjects)
                delete object;
        }
    }

private:
    bool FOwnsObjects;
    std::vector<T*> FItems;
};
