// The project file decoder: any bytes give a record or a KubiqoError with a text.
#include "fuzzsupport.h"
#include "picture/kubiqoerror.h"
#include "project/projectfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzing();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Shot record = DecodeProject(bytes);
        // A record that was read completely must survive being written and read again.
        if (record.Version <= ProjectFileVersion) {
            Shot again = DecodeProject(EncodeProject(record));
            again.Version = record.Version;
            if (!(again == record)) std::abort();
        }
    } catch (const KubiqoError& error) {
        if (error.message().isEmpty()) std::abort();
    }
    return 0;
}
