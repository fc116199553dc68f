#pragma once

// A double-ended queue as a doubly linked list, with a notification for every value that is
// added, removed or extracted.

#include <functional>
#include <type_traits>

enum class TCollectionNotification { cnAdded, cnExtracted, cnRemoved };

template <typename T>
struct TDequeItem {
    T FData{};
    TDequeItem* FPrev = nullptr;
    TDequeItem* FNext = nullptr;
};

template <typename T>
class TDeque {
public:
    using TValueNotify =
        std::function<void(TDeque* Sender, const T& Item, TCollectionNotification Action)>;

    TDeque() = default;
    virtual ~TDeque() { unlinkAll(); }
    TDeque(const TDeque&) = delete;
    TDeque& operator=(const TDeque&) = delete;

    void PushFront(const T& Value) {
        auto* item = new TDequeItem<T>{Value, nullptr, FFront};
        if (FFront)
            FFront->FPrev = item;
        else
            FBack = item;
        FFront = item;
        ++FCount;
        ValueNotify(Value, TCollectionNotification::cnAdded);
    }

    void PushBack(const T& Value) {
        auto* item = new TDequeItem<T>{Value, FBack, nullptr};
        if (FBack)
            FBack->FNext = item;
        else
            FFront = item;
        FBack = item;
        ++FCount;
        ValueNotify(Value, TCollectionNotification::cnAdded);
    }

    // Unlinks and returns a value without notification; false when empty.
    bool PopFront(T& Value) { return unlink(FFront, Value); }
    bool PopBack(T& Value) { return unlink(FBack, Value); }

    // Unlinks a value and notifies it as removed (an owning deque frees it).
    void RemoveFront() { removeWith(FFront, TCollectionNotification::cnRemoved); }
    void RemoveBack() { removeWith(FBack, TCollectionNotification::cnRemoved); }

    // Unlinks a value and notifies it as extracted: the caller takes it.
    bool ExtractFront(T& Value) { return extractWith(FFront, Value); }
    bool ExtractBack(T& Value) { return extractWith(FBack, Value); }

    void Clear() {
        while (FFront)
            RemoveFront();
    }

    int Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    const T* Front() const { return FFront ? &FFront->FData : nullptr; }
    const T* Back() const { return FBack ? &FBack->FData : nullptr; }

    TValueNotify OnValueNotify;

protected:
    virtual void ValueNotify(const T& Item, TCollectionNotification Action) {
        if (OnValueNotify)
            OnValueNotify(this, Item, Action);
    }

    // Drops the nodes without notification (the destructor of a derived deque has run).
    void unlinkAll() {
        T value;
        while (PopFront(value)) {
        }
    }

private:
    bool unlink(TDequeItem<T>* item, T& Value) {
        if (!item)
            return false;
        if (item->FPrev)
            item->FPrev->FNext = item->FNext;
        else
            FFront = item->FNext;
        if (item->FNext)
            item->FNext->FPrev = item->FPrev;
        else
            FBack = item->FPrev;
        --FCount;
        Value = std::move(item->FData);
        delete item;
        return true;
    }
    void removeWith(TDequeItem<T>* item, TCollectionNotification Action) {
        T value;
        if (unlink(item, value))
            ValueNotify(value, Action);
    }
    bool extractWith(TDequeItem<T>* item, T& Value) {
        if (!unlink(item, Value))
            return false;
        ValueNotify(Value, TCollectionNotification::cnExtracted);
        return true;
    }

    TDequeItem<T>* FFront = nullptr;
    TDequeItem<T>* FBack = nullptr;
    int FCount = 0;
};

// A deque of object pointers that frees a value notified as removed when it owns its values.
template <typename T>
class TObjectDeque : public TDeque<T*> {
public:
    explicit TObjectDeque(bool OwnsValues = true) : FOwnsValues(OwnsValues) {}
    ~TObjectDeque() override { this->Clear(); }

    bool OwnsValues() const { return FOwnsValues; }
    void SetOwnsValues(bool Value) { FOwnsValues = Value; }

protected:
    void ValueNotify(T* const& Item, TCollectionNotification Action) override {
        TDeque<T*>::ValueNotify(Item, Action);
        if (FOwnsValues && Action == TCollectionNotification::cnRemoved)
            delete Item;
    }

private:
    bool FOwnsValues;
};
