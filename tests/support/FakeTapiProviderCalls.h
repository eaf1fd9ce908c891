// TAPI's provider functions as the installer sees them, played by a test: a list of providers
// it answers with TAPI's layout and dwNeededSize protocol, and the calls it was given.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "installer/TapiProviderCalls.h"

namespace vxtspinstaller::testing {

class FakeTapiProviderCalls final : public TapiProviderCalls {
public:
    struct Entry {
        DWORD permanentId;
        std::u16string fileName;
    };

    std::vector<Entry> listed;
    LONG listResult = 0;
    LONG addResult = 0;
    LONG removeResult = 0;
    LONG configResult = 0;
    DWORD nextId = 40;
    // Changes the answer after it is built (offsets, needed size), given the caller's
    // dwTotalSize, when set.
    std::function<void(std::vector<BYTE>& answer, DWORD total)> spoil;
    // Runs when the provider is added, before the answer (what the user-interface library does).
    std::function<void()> duringAdd;

    int listCalls = 0;
    std::vector<DWORD> listSizes;  // dwTotalSize of each call
    std::vector<std::u16string> added;
    std::vector<DWORD> removed;
    std::vector<DWORD> configured;

    // Interface
    LONG GetProviderList(DWORD /*apiVersion*/, LINEPROVIDERLIST* list) override {
        ++listCalls;
        listSizes.push_back(list->dwTotalSize);
        if (listResult != 0) return listResult;
        std::vector<BYTE> answer = Answer();
        const DWORD total = list->dwTotalSize;
        if (spoil) spoil(answer, total);
        DWORD needed = 0;
        std::memcpy(&needed, answer.data() + 4, 4);
        if (total >= answer.size()) {
            std::memcpy(reinterpret_cast<BYTE*>(list) + 4, answer.data() + 4, answer.size() - 4);
        } else {
            list->dwNeededSize = needed;
            list->dwUsedSize = sizeof(LINEPROVIDERLIST);
            list->dwNumProviders = 0;
        }
        return 0;
    }
    LONG ConfigProvider(HWND, DWORD permanentId) override {
        configured.push_back(permanentId);
        return configResult;
    }
    LONG AddProvider(const std::u16string& fileName, HWND, DWORD* permanentId) override {
        added.push_back(fileName);
        if (duringAdd) duringAdd();
        if (addResult != 0) return addResult;
        *permanentId = nextId;
        listed.push_back({nextId++, fileName});
        return 0;
    }
    LONG RemoveProvider(DWORD permanentId, HWND) override {
        removed.push_back(permanentId);
        if (removeResult != 0) return removeResult;
        std::erase_if(listed, [permanentId](const Entry& e) { return e.permanentId == permanentId; });
        return 0;
    }

private:
    // The whole answer, as lineGetProviderListW lays it out.
    std::vector<BYTE> Answer() const {
        std::vector<BYTE> bytes(sizeof(LINEPROVIDERLIST) + listed.size() * sizeof(LINEPROVIDERENTRY));
        auto put = [&bytes](std::size_t offset, DWORD value) {
            std::memcpy(bytes.data() + offset, &value, sizeof value);
        };
        put(12, static_cast<DWORD>(listed.size()));
        put(16, static_cast<DWORD>(listed.size() * sizeof(LINEPROVIDERENTRY)));
        put(20, sizeof(LINEPROVIDERLIST));
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const std::size_t entry = sizeof(LINEPROVIDERLIST) + i * sizeof(LINEPROVIDERENTRY);
            const std::size_t text = bytes.size();
            const auto size = static_cast<DWORD>((listed[i].fileName.size() + 1) * 2);
            bytes.resize(text + size);
            std::memcpy(bytes.data() + text, listed[i].fileName.data(), size - 2);
            put(entry, listed[i].permanentId);
            put(entry + 4, size);
            put(entry + 8, static_cast<DWORD>(text));
        }
        put(4, static_cast<DWORD>(bytes.size()));
        put(8, static_cast<DWORD>(bytes.size()));
        return bytes;
    }
};

}  // namespace vxtspinstaller::testing
