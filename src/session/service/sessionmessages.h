/*
 * Gives the session operations their fixed user texts as compile-time constants, grouped by the
 * operation that answers with them. A name ending in Prefix marks a text that is finished by
 * appending a reason, and the one ending in Suffix is itself appended; the others are used as
 * whole messages. They are plain C strings, so a comparison must go through a string type: two
 * pointers compared directly say nothing reliable about equal text. Being inline, each constant is
 * one object however many sources include the header.
 */
#pragma once

// Every text that ApiService's session operations put into a result map, in
// one place. The screens show them and the tests compare them; change one
// here and nowhere else.
namespace SessionText {

// Shared by several operations.
inline constexpr const char *kNotAuthenticated = "Not authenticated";
// A whole sentence with its own full stops, so kUsingCachedDataSuffix must not be added to it: the
// hint about cached data would appear twice.
inline constexpr const char *kRateLimitedCached = "Rate limit exceeded. Using cached data.";
inline constexpr const char *kFailedToRetrieveProfile = "Failed to retrieve user profile";
inline constexpr const char *kVerificationCodeSentToEmail = "Verification code sent to your email";
// ApiProvider spells these same words itself, as its fallback when a code request fails with an
// empty message, so a change of wording here does not reach that fallback.
inline constexpr const char *kFailedToSendVerificationCode = "Failed to send verification code";
// Ends in a colon and a space, so the reason follows without a separator: with "no answer" it
// reads "Failed to send verification code: no answer".
inline constexpr const char *kFailedToSendVerificationCodePrefix = "Failed to send verification code: ";
// An operation whose service went (its run ended) before the answer came.
inline constexpr const char *kSessionServiceClosed = "The session service has closed";

// Membership.
inline constexpr const char *kMembershipRetrieved = "Membership info retrieved";
inline constexpr const char *kMembershipFailed = "Failed to get membership info";
// The same sentence as kMembershipFailed with room for a reason; use the bare one when there is
// none, or the message ends in a dangling colon.
inline constexpr const char *kMembershipErrorPrefix = "Failed to get membership info: ";

// Session check.
inline constexpr const char *kAuthFlowInProgress = "Auth flow in progress";
inline constexpr const char *kUserCachedNotAuthenticated = "User data cached but not authenticated";
// Speaks of a session that became another one while the check ran, which is different from the
// expired or invalid one of kAuthenticationExpired.
inline constexpr const char *kSessionChangedDuringCheck = "Session changed during auth check";
inline constexpr const char *kAuthenticationValid = "Authentication valid";
inline constexpr const char *kUsingCachedAuthentication = "Using cached authentication";
inline constexpr const char *kAuthenticationExpired = "Authentication expired or invalid";

// Sign-in.
inline constexpr const char *kLoginSuccessful = "Login successful";
inline constexpr const char *kLoginFailed = "Login failed";
inline constexpr const char *kLoginErrorPrefix = "Login error: ";
// Tells a sign-in that went through but whose profile could not be read from a refused one, which
// is kLoginFailed.
inline constexpr const char *kProfileAfterLoginFailed = "Failed to retrieve user profile after login";

// Registration.
inline constexpr const char *kVerificationCodeSent = "Verification code sent";
inline constexpr const char *kRegistrationSuccessful = "Registration successful";
// Also written out in ApiProvider's registerBody() as the fallback for an empty message; keep the
// two the same.
inline constexpr const char *kRegistrationFailed = "Registration failed";
inline constexpr const char *kRegistrationErrorPrefix = "Registration error: ";
inline constexpr const char *kProfileAfterRegistrationFailed = "Failed to retrieve user profile after registration";

// The silent guest account.
inline constexpr const char *kSessionExistsOrEstablishing = "Session already exists or is being established";
// This text and the next tell two races apart: a session that appeared while the guest was being
// registered, and one that was replaced during the bootstrap. kSessionExistsOrEstablishing covers
// a session that was already there or on its way.
inline constexpr const char *kSessionEstablishedDuringGuest = "Session established during guest registration";
inline constexpr const char *kSessionReplacedDuringGuest = "Session replaced during guest bootstrap";
inline constexpr const char *kGuestCreated = "Guest account created";
inline constexpr const char *kGuestFailed = "Guest registration failed";
inline constexpr const char *kGuestErrorPrefix = "Guest registration error: ";
inline constexpr const char *kProfileAfterGuestFailed = "Failed to retrieve user profile after guest registration";

// Password reset.
inline constexpr const char *kPasswordResetSuccessful = "Password reset successful";
// ApiProvider's resetBody() falls back to the same words, from a literal of its own.
inline constexpr const char *kPasswordResetFailed = "Password reset failed";
inline constexpr const char *kPasswordResetErrorPrefix = "Password reset error: ";

// Account deletion.
inline constexpr const char *kAccountDeleted = "Account deleted successfully";
// ApiProvider's deletionBody() falls back to the same words, from a literal of its own.
inline constexpr const char *kAccountDeletionFailed = "Account deletion failed";
inline constexpr const char *kAccountDeletionErrorPrefix = "Account deletion error: ";

// Sign-out.
inline constexpr const char *kLogoutSuccessful = "Logout successful";
// Ends in a semicolon and a space, so what follows must start in lower case, as
// kServerSessionNotRevoked does: "Logged out locally; server session could not be revoked".
inline constexpr const char *kLoggedOutLocallyPrefix = "Logged out locally; ";
inline constexpr const char *kServerSessionNotRevoked = "server session could not be revoked";
// The capitalised twin of kServerSessionNotRevoked, for standing alone or at the start of a
// message.
inline constexpr const char *kServerSessionNotRevokedReason = "Server session could not be revoked";

// The signed-in user's membership and bonuses.
inline constexpr const char *kAlreadyLoading = "Already loading";
inline constexpr const char *kUsingCachedAuthData = "Using cached auth data";
inline constexpr const char *kAuthDataLoaded = "Authenticated data loaded";
inline constexpr const char *kAuthDataErrorPrefix = "Failed to load authenticated data: ";
// Starts with a full stop, so the text before it must not end in one: "Network error" becomes
// "Network error. Using cached data."
inline constexpr const char *kUsingCachedDataSuffix = ". Using cached data.";

// Any call that needs a session, without one.
inline constexpr const char *kAuthenticationRequired = "Authentication required";

// Devices.
inline constexpr const char *kDevicesRetrieved = "Devices retrieved successfully";
inline constexpr const char *kDevicesFromCache = "Devices retrieved from cache";
inline constexpr const char *kUsingCachedDevices = "Using cached devices";
inline constexpr const char *kNoDevicesFound = "No devices found";
inline constexpr const char *kFailedToLoadDevices = "Failed to load devices";
// Differs from kFailedToLoadDevices only by the colon and space that lead into a reason.
inline constexpr const char *kFailedToLoadDevicesPrefix = "Failed to load devices: ";
inline constexpr const char *kCurrentDeviceRetrieved = "Current device retrieved";
inline constexpr const char *kNoCurrentDevice = "No current device";
inline constexpr const char *kDeviceRemoved = "Device removed successfully";
inline constexpr const char *kCurrentDeviceNotRemovable = "The current device cannot be removed";
inline constexpr const char *kFailedToRemoveDevice = "Failed to remove device";
inline constexpr const char *kFailedToRemoveDevicePrefix = "Failed to remove device: ";

// Orders.
inline constexpr const char *kOrdersRetrieved = "Orders retrieved successfully";
inline constexpr const char *kOrdersFromCache = "Orders retrieved from cache";
inline constexpr const char *kFailedToFetchOrders = "Failed to fetch orders";
inline constexpr const char *kFailedToFetchOrdersPrefix = "Failed to fetch orders: ";
inline constexpr const char *kOrderCancelled = "Order cancelled successfully";
// Cancelling has no prefix form, unlike fetching orders, so a reason cannot simply be appended to
// this text.
inline constexpr const char *kFailedToCancelOrder = "Failed to cancel order";

// Notices.
inline constexpr const char *kNoticesErrorPrefix = "Failed to get notices: ";
// The notice texts exist only as prefixes, so a reason has to follow; an empty one would leave the
// sentence ending in its colon.
inline constexpr const char *kUnreadCountErrorPrefix = "Failed to get unread notice count: ";
inline constexpr const char *kMarkReadErrorPrefix = "Failed to mark notice as read: ";
inline constexpr const char *kMarkAllReadErrorPrefix = "Failed to mark all notices as read: ";
inline constexpr const char *kPublishErrorPrefix = "Failed to publish notice: ";

// Support tickets.
inline constexpr const char *kTicketsRetrieved = "Support tickets retrieved";
inline constexpr const char *kTicketsFailed = "Failed to get support tickets";
// Reading, submitting and replying each have a bare text and a prefix with the same words, so a
// change of wording has to be made in both.
inline constexpr const char *kTicketsErrorPrefix = "Failed to get support tickets: ";
inline constexpr const char *kTicketSubmitted = "Support ticket submitted successfully";
inline constexpr const char *kTicketSubmitFailed = "Failed to submit support ticket";
inline constexpr const char *kTicketSubmitErrorPrefix = "Failed to submit support ticket: ";
inline constexpr const char *kReplySent = "Reply sent successfully";
inline constexpr const char *kReplyFailed = "Failed to reply to ticket";
inline constexpr const char *kReplyErrorPrefix = "Failed to reply to ticket: ";

// Rating.
inline constexpr const char *kRatingSubmitted = "Rating submitted successfully";
inline constexpr const char *kRatingSubmitFailed = "Failed to submit rating";
// Belongs to sending a rating; kRatingErrorPrefix is the one for reading it back, and the similar
// names are easily swapped.
inline constexpr const char *kRatingSubmitErrorPrefix = "Failed to submit rating: ";
inline constexpr const char *kRatingRetrieved = "Rating retrieved successfully";
inline constexpr const char *kRatingFailed = "Failed to get rating";
inline constexpr const char *kRatingErrorPrefix = "Failed to get rating: ";

} // namespace SessionText
