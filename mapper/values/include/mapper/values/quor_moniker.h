// QuorMoniker: one step of a mapping path (a name, an optional index and the
// kind of child the step addresses).
#pragma once

#include <cstdint>
#include <string>

namespace mapper::values {

class QuorInputFile;
class QuorOutputFile;

class QuorMoniker {
public:
    static constexpr int32_t kNoIndex = -101010;

    QuorMoniker();
    QuorMoniker(std::string name, int32_t index, int32_t type);
    QuorMoniker(std::string name, int32_t type);
    // A step by position only: the name is "NO-NAME".
    QuorMoniker(int32_t index, int32_t type);
    virtual ~QuorMoniker();

    // The name, or "#" and the index for a step by position.
    std::string getName() const;
    // The name as stored, "NO-NAME" for a step by position.
    const std::string& getStoredName() const { return name_; }
    int32_t getIndex() const { return index_; }
    int32_t getType() const { return type_; }

    // File form: name (narrow string), index (int), type (int).
    bool read(QuorInputFile& in);
    bool write(QuorOutputFile& out) const;

private:
    std::string name_;
    int32_t index_ = kNoIndex;
    int32_t type_ = 0;
};

} // namespace mapper::values
