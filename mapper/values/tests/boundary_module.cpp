// A loadable module built from the same value sources as the test program,
// as a function module is: it takes the caller's argument list and hands back
// a value cell that the caller deletes.
#include "mapper/values/quor_exception.h"
#include "mapper/values/quor_referent.h"

using namespace mapper::values;

extern "C" QuorRefValue* JoinArguments(QuorArgList* args) {
    std::u16string joined;
    for (const QuorReferentPtr& arg : *args) {
        if (!joined.empty()) joined += u',';
        joined += EncodeReferent(arg);
    }
    auto* result = new QuorRefValue();
    result->setString(joined);
    return result;
}

// Exceptions cross the boundary by value.
extern "C" void ThrowFromModule(int number) {
    throw QuorException(number, ES_Error, u"thrown in the module: %d", number);
}
