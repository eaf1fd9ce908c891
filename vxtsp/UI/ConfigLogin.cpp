#include "vxtsp/UI/ConfigLogin.h"

#include <mutex>
#include <optional>

#include "client/ApiClient.h"
#include "client/ApiTokenStore.h"
#include "client/AuthFailureText.h"
#include "client/EventLog.h"
#include "client/MessageFactory.h"
#include "client/OutgoingMessages.h"
#include "client/TextConversion.h"
#include "client/WebSocketClient.h"
#include "platform/Event.h"
#include "platform/SecureClear.h"
#include "vxtsp/UI/SettingsWriters.h"

using kx::proto::message::ClientMessage;
using kx::proto::message::ServerMessage;

// What the server said during one login, shared by Login and the client's message handler.
// Thread-safe: `mutex_` guards every field; the handler takes it after the client's socket lock.
// Once Close has run nothing changes any more.
class ConfigLogin::Session {
public:
    explicit Session() : answered_(platform::EventReset::kManual) {}

    platform::Event& Answered() { return answered_; }
    void SetClient(korvex::WebSocketClient* client) {
        std::lock_guard lock(mutex_);
        client_ = client;
    }

    // The client's message handler (its I/O thread).
    void OnServerMessage(const ServerMessage& envelope) {
        const std::shared_ptr<korvex::Message> message =
            korvex::MessageFactory::Instance().Create(envelope);
        if (const auto info = std::dynamic_pointer_cast<korvex::UserInfo>(message)) {
            korvex::WebSocketClient* client = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (closed_) return;
                isSupervisor_ = info->isSupervisor;
                client = client_;
            }
            ClientMessage request;
            korvex::FindUsers().ToClientMessage(request);
            if (client != nullptr && client->Send(request) != 0) return;
            Decide(false, {});
            return;
        }
        if (auto list = std::dynamic_pointer_cast<korvex::UserEntryList>(message)) {
            const bool found = !list->entries.empty();
            Decide(found, std::move(list->entries));
        }
    }

    // Ends the session: from now on the handler changes nothing. The verdict recorded before,
    // when `answered` is true; the users and the supervisor flag go with a true verdict.
    bool Close(bool answered, std::vector<korvex::UserEntry>& users, bool& isSupervisor) {
        std::lock_guard lock(mutex_);
        closed_ = true;
        client_ = nullptr;
        if (!answered || !verdict_.value_or(false)) return false;
        users = std::move(users_);
        isSupervisor = isSupervisor_;
        return true;
    }

private:
    void Decide(bool verdict, std::vector<korvex::UserEntry> users) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            verdict_ = verdict;
            users_ = std::move(users);
        }
        answered_.Set();
    }

    platform::Event answered_;
    std::mutex mutex_;
    korvex::WebSocketClient* client_ = nullptr;  // guarded by mutex_; not owned
    bool closed_ = false;                        // guarded by mutex_
    bool isSupervisor_ = false;                  // guarded by mutex_
    std::optional<bool> verdict_;                // guarded by mutex_
    std::vector<korvex::UserEntry> users_;       // guarded by mutex_
};

ConfigLogin::ConfigLogin()
    : wait_([](platform::Event& answered, std::chrono::milliseconds limit) {
          return answered.Wait(static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
      }) {}

ConfigLogin::~ConfigLogin() { platform::SecureClear(token_); }

bool ConfigLogin::Login(const ConfigSettings& settings, std::u16string_view installationId,
                        std::vector<korvex::UserEntry>& users, bool& isSupervisor) {
    if (client) return false;
    platform::SecureClear(token_);
    const auto session = std::make_shared<Session>();
    client = std::make_unique<korvex::WebSocketClient>(
        std::u16string(installationId), /*userCount=*/1,
        [session](ServerMessage envelope) { session->OnServerMessage(envelope); },
        korvex::ConnectionStateHandler());
    session->SetClient(client.get());

    std::u16string reason = u"unknown";
    failureText_ = "the server listed no user for this login";
    bool answered = false;
    const korvex::ApiClient login(settings.server, settings.userName, settings.password,
                                  std::u16string(installationId), /*userCount=*/1);
    korvex::ApiToken token = login.Authenticate();
    retryAfterSeconds_ = token.retryLaterSeconds;
    if (!token.valid) {
        // The stored token stays: it belongs to the stored settings, which stay too.
        reason = u"Authentication failed";
        failureText_ = korvex::DescribeAuthFailure(token, korvex::WideToUtf8(settings.server));
    } else {
        client->SetApiToken(token.token);
        client->Reset();
        if (!token.wsUrl.empty()) client->Connect();
        ClientMessage request;
        request.mutable_createsessionrequest();
        // A failed send is not told apart: without an answer the wait ends in the time-out.
        client->Send(request);
        answered = wait_(session->Answered(), kAnswerTimeout);
        if (!answered) {
            reason = u"Connection timeout during authentication";
            failureText_ = "the server did not complete the session within " +
                           std::to_string(kAnswerTimeout.count() / 1000) + " seconds";
        }
    }
    // The client goes first: once it is destroyed no handler call can reach the session.
    client.reset();
    const bool result = session->Close(answered, users, isSupervisor);
    korvex::EventLog& log = korvex::EventLog::Instance();
    if (result) {
        token_ = std::move(token.token);
        failureText_.clear();
        log.Success(u"Configuration Dialog completed successfully. usercnt=%d",
                    static_cast<int>(users.size()));
    } else {
        log.Warning(u"Configuration Dialog failed. Reason: %s.", reason);
    }
    platform::SecureClear(token.token);
    return result;
}

bool ConfigLogin::StoreToken() {
    if (token_.empty()) return false;
    const bool stored = korvex::WriteApiToken(token_);
    platform::SecureClear(token_);
    if (!stored) {
        failureText_ = "the api token could not be stored in the registry";
        korvex::EventLog::Instance().Warning(u"Configuration Dialog failed. Reason: %s.",
                                             u"Failed to write token to registry");
        return false;
    }
    vxtspui::DeleteApiToken();
    return true;
}
