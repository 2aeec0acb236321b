/*
 * Decodes a TransferFiles reply, reading its "files" array as a required value.
 */
#include "kit/model/TransferFiles.h"

namespace tovik {

TransferFiles TransferFiles::decode(const platform::JSONReader& r) {
    return TransferFiles{r.required<std::vector<TransferFile>>("files")};
}

} // namespace tovik
