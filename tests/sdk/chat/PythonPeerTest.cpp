// The WebSocket chat transport against an independent peer: python's websockets library
// as a wss server (the test CA's certificate), refusing an upgrade without the bearer token
// and answering a chat envelope with its acknowledgement.

#include <gtest/gtest.h>

#include <thread>

#include "ChatTestSupport.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "support/Nginx.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Zel::Chat;

constexpr const char* kPeerScript = R"PY(
import asyncio, json, ssl, sys, websockets
from websockets.http import Headers

cert, key, token, port_file, log_file = sys.argv[1:6]

def check(path, headers):
    with open(log_file, "a") as f:
        f.write(json.dumps({"path": path, "auth": headers.get("Authorization", ""),
                            "user": headers.get("X-Zel-User-Id", ""),
                            "mode": headers.get("X-Zel-Chat-Mode", "")}) + "\n")
    if headers.get("Authorization") != "Bearer " + token:
        return (401, Headers(), b"refused\n")
    return None

async def chat(ws, path=None):
    async for text in ws:
        env = json.loads(text)
        if env.get("type") == "chat":
            await ws.send(json.dumps({"game_id": "", "type": "chat_ack", "msg_id": env["msg_id"],
                                      "content": None, "result": "", "success": True,
                                      "err_code": 0, "err_msg": None}))

async def main():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    async with websockets.serve(chat, "127.0.0.1", 0, ssl=ctx, process_request=check) as server:
        port = server.sockets[0].getsockname()[1]
        with open(port_file + ".tmp", "w") as f:
            f.write(str(port))
        import os
        os.rename(port_file + ".tmp", port_file)
        await asyncio.Future()

asyncio.run(main())
)PY";

TEST(WsPythonPeer, AnIndependentWebSocketPeerAcceptsTheLoginAndAcknowledgesASend) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "python3 with websockets not found";
    ZelChatTest::ChatScope scope;
    QvnTest::TempDir dir("chatpy");
    QvnTest::TestCa ca;
    std::string error;
    if (!ca.Create(dir.Path() / "ca", &error)) GTEST_SKIP() << "no test CA: " << error;
    QvnTest::WriteFile(dir / "peer.py", kPeerScript);
    QvnTest::ChildProcess peer;
    ASSERT_TRUE(peer.Start({python, (dir / "peer.py").string(), ca.serverCert.string(), ca.serverKey.string(),
                            "tok", (dir / "port").string(), (dir / "log").string()},
                           dir / "stdout", dir / "stderr"));
    const int port = ZelChatTest::WaitForPortFile(dir / "port");
    ASSERT_NE(port, 0) << QvnTest::ReadFile(dir / "stderr");

    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChatSocketLibrary::Install({ca.caCert.string()});
    Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    auto handler = std::make_shared<ZelChatTest::RecordingHandler>();
    ChatClient client(handler, dir.Path().string(), false, false, 15, 0);

    client.Login("gateway2|g1|c1@zelchat", "wrong", "127.0.0.1", port, 5);
    ASSERT_TRUE(ZelChatTest::Pump([&] { return handler->Count("OnLogin") == 1; }));
    EXPECT_EQ(handler->Named("OnLogin")[0].args[0], "false");

    client.Login("gateway2|g1|c2@zelchat", "tok", "127.0.0.1", port, 5);
    ASSERT_TRUE(ZelChatTest::Pump([&] { return handler->Count("OnLogin") == 2; }));
    EXPECT_EQ(handler->Named("OnLogin")[1].args, (std::vector<std::string>{"true", ""}));
    const std::string id = client.SendMessage(
        "gateway2|g1|c3@zelchat", MsgType::PeerToPeer,
        PayloadHelper::CreateTextPayloadValue(std::string("from C++"), std::nullopt), std::nullopt);
    ASSERT_TRUE(ZelChatTest::Pump([&] { return handler->Count("OnSendMessageComplete") == 1; }));
    EXPECT_EQ(handler->Named("OnSendMessageComplete")[0].message.id, id);

    const std::string log = QvnTest::ReadFile(dir / "log");
    EXPECT_NE(log.find(R"("auth": "Bearer tok", "user": "gateway2|g1|c2@zelchat", "mode": "json")"),
              std::string::npos)
        << log;
    DemoPhone::ChatSocketLibrary::Uninstall();
}

}  // namespace
