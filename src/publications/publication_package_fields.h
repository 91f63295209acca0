#pragma once

#include <QString>

// The id form shared by the package validator, the signature verifier and the trust registry.

namespace lunveris::publication_package {

/// Whether text is an id of the form "^[a-z0-9][a-z0-9.-]*$" (work, publication and key ids).
bool isIdentity(const QString &text);

} // namespace lunveris::publication_package
