// qvn-backend: the local game-service back end for development and tests.
//
//   qvn-backend --data <folder> [--seed <file>] [--ports-file <file>] [options]
//
// Serves the name service and the game services under /zel/<service>/ on loopback HTTP and
// HTTPS ports, with an admin API on its own port. See docs/backend.md.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "apps/qvn-backend/Admin.hpp"
#include "apps/qvn-backend/Routes.hpp"
#include "apps/qvn-backend/Server.hpp"
#include "apps/qvn-backend/Store.hpp"
#include "engine/CommandLine.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace {

int Fail(const std::string& why) {
    std::cerr << "qvn-backend: " << why << "\n";
    return 2;
}

std::optional<std::vector<int>> PortList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, ',')) {
        auto port = Engine::ParseStrictUInt32(piece);
        if (!port || *port > 65535) return std::nullopt;
        out.push_back(int(*port));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::CommandLine commandLine(
        "qvn-backend",
        "The local game-service back end: the name service and the game services under\n"
        "/zel/<service>/ on loopback HTTP and HTTPS ports, with an admin API on its own port\n"
        "(docs/backend.md).");
    commandLine.Option("data", "FOLDER", "state folder (backend.sqlite is created there); required")
        .Option("seed", "FILE", "JSON seed loaded at start (games, endpoints, switches, ...)")
        .Option("ports-file", "FILE", "written (mode 0600) with the ports and the admin token once listening")
        .Option("listen", "ADDRESS", "loopback address to listen on (default 127.0.0.1)")
        .Option("http-ports", "LIST", "comma-separated HTTP ports, 0 = free port (default 0,0,0)")
        .Option("https-ports", "LIST", "comma-separated HTTPS ports (default 0,0,0; needs --cert and --key)")
        .Option("admin-port", "PORT", "admin API port (default 0)")
        .Option("cert", "FILE", "server certificate chain (PEM)")
        .Option("key", "FILE", "server private key (PEM)")
        .Option("public-host", "NAME", "host name the name service hands out (default localhost)")
        .Option("threads", "N", "worker threads (default 2)")
        .Flag("test-routes", "add /zel/<service>/echo");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;
    // An option's value; asked only for options that were given.
    auto value = [&args](const char* name) { return *args->Value(name); };
    const bool testRoutes = args->Has("test-routes");
    if (!args->Has("data")) return Fail("--data is required\n" + commandLine.Usage());

    QvnBackend::ServerOptions options;
    options.testRoutes = testRoutes;
    if (args->Has("listen")) options.listen = value("listen");
    if (args->Has("public-host")) options.publicHost = value("public-host");
    if (args->Has("http-ports")) {
        auto ports = PortList(value("http-ports"));
        if (!ports) return Fail("bad --http-ports");
        options.httpPorts = *ports;
    }
    if (args->Has("https-ports")) {
        auto ports = PortList(value("https-ports"));
        if (!ports) return Fail("bad --https-ports");
        options.httpsPorts = *ports;
    }
    if (args->Has("admin-port")) {
        auto ports = PortList(value("admin-port"));
        if (!ports || ports->size() != 1) return Fail("bad --admin-port");
        options.adminPort = ports->front();
    }
    if (args->Has("threads")) {
        auto n = Engine::ParseStrictUInt32(value("threads"));
        if (!n || *n < 1 || *n > 64) return Fail("--threads must be 1 to 64");
        options.threads = int(*n);
    }
    if (args->Has("cert") != args->Has("key")) return Fail("--cert and --key go together");
    if (args->Has("cert")) {
        options.certFile = value("cert");
        options.keyFile = value("key");
    }

    std::filesystem::path data = value("data");
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    QvnBackend::Store store;
    std::string error;
    if (!store.Open(data / "backend.sqlite", &error)) return Fail(error);
    QvnBackend::Services services(store);
    if (args->Has("seed")) {
        std::ifstream in(value("seed"), std::ios::binary);
        if (!in) return Fail("cannot read seed " + value("seed"));
        std::stringstream text;
        text << in.rdbuf();
        auto seed = nlohmann::json::parse(text.str(), nullptr, false);
        if (seed.is_discarded()) return Fail("seed " + value("seed") + " is not JSON");
        if (!store.LoadSeed(seed, &error)) return Fail(error);
    }

    QvnBackend::Server server(store, options);
    services.Register(server);
    if (!server.Start(&error)) return Fail(error);
    std::string ports = server.PortsJson().dump();
    if (args->Has("ports-file")) {
        Engine::AtomicWriteOptions writeOptions;
        writeOptions.mode = 0600;
        std::string written = Engine::WriteFileAtomic(value("ports-file"), ports + "\n", writeOptions);
        if (!written.empty()) return Fail(written);
    }
    auto json = server.PortsJson();
    json.erase("admin_token");  // the token goes only to the private ports file
    std::cout << json.dump() << std::endl;
    server.Run();
    return 0;
}
