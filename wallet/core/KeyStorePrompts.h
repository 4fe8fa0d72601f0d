#pragma once

#include "wallet/core/OperationResult.h"
#include "wallet/core/SecureContainers.h"

#include <QString>

#include <functional>
#include <optional>

// What the key store needs from a person: pass phrases, a key to import, a word it must tell.
// The window answers with its dialogs, tests and the fuzz target with scripted answers.
class KeyStorePrompts {
public:
    // Tries one key text the user gave; OperationResult::wif says it was no secret-key token.
    using KeyAttempt = std::function<OperationResult(SecureString const& keyText)>;
    // Why a new pass phrase is refused, or an empty text when it is taken.
    using PassPhraseCheck = std::function<QString(SecureString const& passPhrase)>;

    virtual ~KeyStorePrompts() = default;

    // The pass phrase that opens the store; false when the user cancelled.
    virtual bool askPassPhrase(SecureString& passPhrase) = 0;
    // A new pass phrase and the same again to confirm it, each asked again, with the reason, for as
    // long as check refuses what was entered; false when the user cancelled either.
    virtual bool askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const& check) = 0;
    // Key texts for the first account, each handed to attempt, until it answers anything but
    // OperationResult::wif; that answer, or nothing when the user asked for a new key instead.
    virtual std::optional<OperationResult> askKeyToImport(KeyAttempt const& attempt) = 0;
    // A message that does not stop what the store is doing.
    virtual void tell(OperationResult const& message) = 0;
    // Runs work that takes long (stretching a pass phrase, making a master key pair) while the
    // user is shown that the wallet is busy; returns once it is done, rethrowing what it threw.
    // The work may run on a thread of its own: it touches only what it was handed.
    virtual void whileBusy(QString const& what, std::function<void()> const& work) = 0;
};
