/*
 * Lays out LINEPROVIDERLIST in a VarStructImage: the fixed part, then the LINEPROVIDERENTRY array
 * reserved before any text, then each file name appended in the requested width as its entry is
 * filled, with the name's size and offset stored in that entry. The caller's buffer is touched
 * only by the final CopyTo.
 */
#include "tapi/tapi32/ProviderListAnswer.h"

#include <cstddef>

#include "tapi/tapi32/VarStructImage.h"

namespace tapi32 {

void FillProviderList(const std::vector<ProviderEntry>& providers, TextWidth width,
                      LINEPROVIDERLIST* target) {
    VarStructImage image(sizeof(LINEPROVIDERLIST));
    const auto listSize = static_cast<DWORD>(providers.size() * sizeof(LINEPROVIDERENTRY));
    const DWORD list = image.Append(listSize);
    image.PutDword(offsetof(LINEPROVIDERLIST, dwNumProviders),
                   static_cast<DWORD>(providers.size()));
    image.PutDword(offsetof(LINEPROVIDERLIST, dwProviderListSize), listSize);
    image.PutDword(offsetof(LINEPROVIDERLIST, dwProviderListOffset), list);
    for (std::size_t i = 0; i < providers.size(); ++i) {
        // Names are appended in list order, so they follow the array in the same order as the
        // entries.
        const std::size_t entry = list + i * sizeof(LINEPROVIDERENTRY);
        DWORD size = 0;
        const DWORD offset = width == TextWidth::kWide
                                 ? image.AppendWideText(providers[i].fileName, size)
                                 : image.AppendText(providers[i].fileName, size);
        image.PutDword(entry + offsetof(LINEPROVIDERENTRY, dwPermanentProviderID),
                       providers[i].permanentId);
        image.PutDword(entry + offsetof(LINEPROVIDERENTRY, dwProviderFilenameSize), size);
        image.PutDword(entry + offsetof(LINEPROVIDERENTRY, dwProviderFilenameOffset), offset);
    }
    image.CopyTo(target, sizeof(LINEPROVIDERLIST));
}

}  // namespace tapi32
