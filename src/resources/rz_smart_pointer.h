#pragma once
// Reference-counted resource handles.
//
// A handle is three plain fields: the object, a pointer to a shared int32
// count cell and an "owns" flag. Handles never allocate or free count cells:
// for resources loaded through a database the cell is the cache entry's
// refCount; for objects made directly by code it is a cell of the Runtime's
// count-cell store (core/count_cell_store.h), taken at 0 (the first handle
// raises it to 1) and handed out again once the count is back to 0. When the last reference goes and the handle owns the
// object, the destruction policy runs.
//
// Script types store one handle by value: default construction, assign() and
// the virtual destructor are the script engine's construct, assignment and
// destruct behaviours.

#include <cstdint>
#include <type_traits>
#include <utility>

// The polymorphic base of every handle; the database binds handles through it.
class RZSmartPointerAbstract {
public:
    virtual ~RZSmartPointerAbstract() = default;

    // Makes this handle share the object of `other`. `other` must be a handle
    // of the same concrete type; if it is not, nothing changes and false is
    // returned.
    virtual bool assign(const RZSmartPointerAbstract& other) = 0;

    // Attaches an object, a shared count cell and the owns flag to an empty
    // handle and adds 1 to the count. Does not release what the handle held.
    virtual void bind(void* object, int32_t* count, bool owns) = 0;

    // A new heap handle of the same type sharing the object (count + 1). The
    // caller owns it.
    virtual RZSmartPointerAbstract* clone() const = 0;

protected:
    RZSmartPointerAbstract() = default;
    RZSmartPointerAbstract(const RZSmartPointerAbstract&) = default;
    RZSmartPointerAbstract& operator=(const RZSmartPointerAbstract&) = default;
};

// Destruction policies: stateless classes naming what the last owning
// reference does to the object.
template <class T> struct DXReleaseDestruct {
    static void destroy(T* object) {
        if (object) object->Release();
    }
};

template <class T> struct DeleteDestruct {
    static void destroy(T* object) { delete object; }
};

template <class T> struct NullDestruct {
    static void destroy(T*) {}
};

template <class T, class Policy> class RZSmartPointer : public RZSmartPointerAbstract {
public:
    T* object = nullptr;
    int32_t* count = nullptr;
    bool owns = false;

    RZSmartPointer() = default;

    RZSmartPointer(const RZSmartPointer& other)
        : RZSmartPointerAbstract(other), object(other.object), count(other.count), owns(other.owns) {
        if (count) ++*count;
    }

    // Plain C++ assignment follows the handle rules of assign().
    RZSmartPointer& operator=(const RZSmartPointer& other) {
        assignFrom(other);
        return *this;
    }

    ~RZSmartPointer() override { reset(); }

    bool assign(const RZSmartPointerAbstract& other) override {
        auto* same = dynamic_cast<const RZSmartPointer*>(&other);
        if (!same) return false;
        assignFrom(*same);
        return true;
    }

    void bind(void* newObject, int32_t* newCount, bool newOwns) override {
        object = static_cast<T*>(newObject);
        count = newCount;
        owns = newOwns;
        if (count) ++*count;
    }

    RZSmartPointerAbstract* clone() const override { return new RZSmartPointer(*this); }

    // Drops this handle's reference and leaves it empty.
    void reset() {
        if (count) {
            --*count;
            if (*count == 0 && owns) Policy::destroy(object);
        }
        object = nullptr;
        count = nullptr;
        owns = false;
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

    // The raw-bytes handles (RZSmartPointer<char*, NullDestruct<char*>> and
    // RZSmartPointer<void, NullDestruct<void>>) keep the buffer's first byte in
    // `object`; this reads it as bytes whatever T is.
    char* bytes() const { return reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(object)); }

private:
    void assignFrom(const RZSmartPointer& other) {
        if (other.object == object) return;
        if (count) {
            if (*count <= 1) {
                if (owns) Policy::destroy(object);
                object = nullptr;
                *count = 0;
            } else {
                --*count;
            }
        }
        object = other.object;
        count = other.count;
        owns = other.owns;
        if (count) ++*count;
    }
};

template <class T> class RZSmartPointerTyped;

// A handle on a character buffer made by the text handler. It has no owns
// flag: when the count reaches 0 the buffer is always freed as an array.
template <> class RZSmartPointerTyped<char> : public RZSmartPointerAbstract {
public:
    char* object = nullptr;
    int32_t* count = nullptr;

    RZSmartPointerTyped() = default;

    RZSmartPointerTyped(const RZSmartPointerTyped& other)
        : RZSmartPointerAbstract(other), object(other.object), count(other.count) {
        if (count) ++*count;
    }

    RZSmartPointerTyped& operator=(const RZSmartPointerTyped& other) {
        assignFrom(other);
        return *this;
    }

    ~RZSmartPointerTyped() override { reset(); }

    bool assign(const RZSmartPointerAbstract& other) override {
        auto* same = dynamic_cast<const RZSmartPointerTyped*>(&other);
        if (!same) return false;
        assignFrom(*same);
        return true;
    }

    void bind(void* newObject, int32_t* newCount, bool /*owns: always*/) override {
        object = static_cast<char*>(newObject);
        count = newCount;
        if (count) ++*count;
    }

    RZSmartPointerAbstract* clone() const override { return new RZSmartPointerTyped(*this); }

    void reset() {
        if (count) {
            --*count;
            if (*count == 0) delete[] object;
        }
        object = nullptr;
        count = nullptr;
    }

    char* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    void assignFrom(const RZSmartPointerTyped& other) {
        if (other.object == object) return;
        if (count) {
            if (*count <= 1) {
                delete[] object;
                object = nullptr;
                *count = 0;
            } else {
                --*count;
            }
        }
        object = other.object;
        count = other.count;
        if (count) ++*count;
    }
};
