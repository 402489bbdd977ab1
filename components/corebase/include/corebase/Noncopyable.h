#ifndef COREBASE_NONCOPYABLE_H
#define COREBASE_NONCOPYABLE_H

namespace Base {

// Base of the process-wide objects: they are neither copied nor assigned.
class CNoncopyable {
protected:
    CNoncopyable() = default;
    ~CNoncopyable() = default;

public:
    CNoncopyable(const CNoncopyable&) = delete;
    CNoncopyable& operator=(const CNoncopyable&) = delete;
};

}  // namespace Base

#endif
