// Runs a Python 3 script as a child process (an argument vector, never a shell) and gives
// back its standard output, for tests that check bytes against OpenSSL through Debian's
// python3-cryptography and hashlib. MD4 sits in OpenSSL 3's legacy provider: the script
// runs under a configuration that loads it.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/child_process.h"

namespace python_peer {

// Re-runs the script (handed down in QV_PEER_SCRIPT) once under an OpenSSL configuration with the legacy provider active.
inline const char kLegacyPrelude[] =
    "import os, sys, tempfile\n"
    "if 'QV_PEER_CONF' not in os.environ:\n"
    "    conf = tempfile.NamedTemporaryFile('w', suffix='.cnf', delete=False)\n"
    "    conf.write('openssl_conf = init\\n[init]\\nproviders = prov\\n[prov]\\n'\n"
    "               'default = dflt\\nlegacy = lgcy\\n[dflt]\\nactivate = 1\\n[lgcy]\\nactivate = 1\\n')\n"
    "    conf.close()\n"
    "    env = dict(os.environ, OPENSSL_CONF=conf.name, QV_PEER_CONF=conf.name)\n"
    "    import subprocess\n"
    "    r = subprocess.run([sys.executable, '-c', os.environ['QV_PEER_SCRIPT']] + sys.argv[1:], env=env)\n"
    "    os.unlink(conf.name)\n"
    "    sys.exit(r.returncode)\n";

// The script's standard output, or "" when python3 could not be started or stayed silent
// for 60 seconds (a hang ends the read, never the test run).
inline std::string run_python(const std::string &script, const std::vector<std::string> &args)
{
    std::string program = std::string(kLegacyPrelude) + script;
    std::string env_script = "QV_PEER_SCRIPT=" + program;
    std::vector<std::string> words = {"/usr/bin/python3", "-c", program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/bin:/bin";
    std::vector<char *> environment = {env_script.data(), path.data(), nullptr};
    FILE *out = nullptr;
    if (qvpopen_a_with_environment_and_pwd(nullptr, &out, nullptr, argv.data(), environment.data(), nullptr) == 0)
        return "";
    std::string text;
    char chunk[4096];
    for (;;) {
        pollfd p = {fileno(out), POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            break;
        ssize_t n = read(fileno(out), chunk, sizeof chunk);
        if (n <= 0)
            break;
        text.append(chunk, size_t(n));
    }
    fclose(out);
    return text;
}

}  // namespace python_peer
