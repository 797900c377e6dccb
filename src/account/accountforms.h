#pragma once

#include <QString>

// The rules the account forms share: what counts as an e-mail address or a
// user name, and the input rules of the user-name and referral fields.
namespace AccountForms {

inline constexpr int kMinPasswordLength = 8;
inline constexpr int kUsernameMaxLength = 20;
inline constexpr int kReferralMaxLength = 32;
inline constexpr int kCodeLength = 6;

// The text holds an at sign.
bool isEmailLike(const QString &text);
// 8 to 20 ASCII letters and digits, nothing else.
bool isValidUsername(const QString &text);
// An address: word characters, dots, hyphens and "+" before the at sign;
// after it labels ended by dots, then a last label of two or more.
bool isEmailAddress(const QString &text);
// Keeps ASCII letters and digits, at most 20.
QString filterUsername(const QString &text);
// Keeps ASCII letters, digits and hyphens, upper-cased, at most 32.
QString filterReferral(const QString &text);

} // namespace AccountForms
