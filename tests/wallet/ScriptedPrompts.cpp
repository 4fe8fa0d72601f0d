/*
 * Answers the key store's questions from queues a test fills, recording each question in asked and
 * each message in told. Each queue is consumed from the front, and an empty queue cancels the
 * question. New pass phrase pairs are tried in turn against the store's check, and key texts are
 * tried in turn against the import attempt, until one is taken. whileBusy runs its work at once,
 * on the caller's thread.
 */
#include "ScriptedPrompts.h"

namespace kox::test {

bool ScriptedPrompts::askPassPhrase(SecureString& passPhrase)
{
    asked.push_back("pass phrase");
    if (passPhrases.empty())
        return false;
    passPhrase = SecureString(passPhrases.front().begin(), passPhrases.front().end());
    passPhrases.pop_front();
    return true;
}

bool ScriptedPrompts::askNewPassPhrase(SecureString& passPhrase, SecureString& confirmation, PassPhraseCheck const& check)
{
    asked.push_back("new pass phrase");
    for (; !newPassPhrases.empty(); newPassPhrases.pop_front()) {
        auto const& [first, second] = newPassPhrases.front();
        passPhrase = SecureString(first.begin(), first.end());
        confirmation = SecureString(second.begin(), second.end());
        // The pass phrase's refusal wins, and the confirmation is checked only when the pass
        // phrase passes.
        QString const refusal = check(passPhrase).isEmpty() ? check(confirmation) : check(passPhrase);
        if (refusal.isEmpty()) {
            // Returning skips the loop's pop, so the accepted pair is popped here.
            newPassPhrases.pop_front();
            return true;
        }
        asked.push_back("new pass phrase again: " + refusal.toStdString());
    }
    return false;
}

std::optional<OperationResult> ScriptedPrompts::askKeyToImport(KeyAttempt const& attempt)
{
    asked.push_back("key to import");
    for (; !keyTexts.empty(); keyTexts.pop_front()) {
        OperationResult const tried = attempt(SecureString(keyTexts.front().begin(), keyTexts.front().end()));
        // A wif result moves on to the next text; any other result ends the question.
        if (tried != OperationResult::wif) {
            keyTexts.pop_front();
            return tried;
        }
        asked.push_back("key to import again");
    }
    return std::nullopt;
}

void ScriptedPrompts::tell(OperationResult const& message)
{
    told.push_back(message);
}

void ScriptedPrompts::whileBusy(QString const& what, std::function<void()> const& work)
{
    asked.push_back("busy: " + what.toStdString());
    work();
}

} // namespace kox::test
