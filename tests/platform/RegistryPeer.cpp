// The second process of the registry's multi-process tests; see RegistryPeer.h.

#include "tests/platform/RegistryPeer.h"
#include "platform/Registry.h"

#include <cstdio>
#include <cstring>
#include <exception>

// Writes numbered values below one registry key and prints each index once its write calls have
// returned, so that the parent process can follow along or, in stepped mode, set the pace. Exit
// code 2 means bad usage, 1 a failed open, ended input or an exception.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: registry_peer <key> <count> [binary|stepped]\n", stderr);
        return 2;
    }
    const QString key = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const bool binary = argc > 3 && std::strcmp(argv[3], "binary") == 0;
    const bool stepped = argc > 3 && std::strcmp(argv[3], "stepped") == 0;
    try {
        kx::TRegistry reg;
        if (!reg.OpenKey(key, true))
            return 1;
        for (int i = 0; i < count; ++i) {
            char go[8];
            if (stepped && !std::fgets(go, sizeof go, stdin))
                return 1;
            reg.WriteInteger(kx::test::PeerIntegerName(i), i);
            if (binary)
                reg.WriteBinaryData(kx::test::PeerBinaryName(i), kx::test::PeerPayload(i));
            // One line per write call, so a reader never sees half an index.
            std::printf("%d\n", i);
            // Standard output to a pipe is buffered, so without this flush the parent could wait
            // for an index already written.
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "registry_peer: %s\n", e.what());
        return 1;
    }
    return 0;
}
