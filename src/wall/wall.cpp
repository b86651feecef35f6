#include "wall/wall.h"

#include <QList>

#include <algorithm>

namespace dvr::wall {

QString wallNameProblem(const QString &name) {
  // Characters as the user counts them: a character outside the basic plane is one, not two.
  const auto characters = name.toUcs4(); // QList<uint> before Qt 6.5, QList<char32_t> after
  if (characters.isEmpty())
    return QStringLiteral("A wall needs a name.");
  if (characters.size() > kMaxWallNameLength)
    return QStringLiteral("A wall name can have at most %1 characters.").arg(kMaxWallNameLength);
  // toUcs4() turns a lone surrogate half into U+FFFD, which is printable: test it apart.
  const bool printable =
      name.isValidUtf16() && std::all_of(characters.begin(), characters.end(), [](auto c) {
        return QChar::isPrint(static_cast<char32_t>(c));
      });
  if (!printable)
    return QStringLiteral("A wall name can have printable characters only.");
  if (QChar::isSpace(static_cast<char32_t>(characters.front())) ||
      QChar::isSpace(static_cast<char32_t>(characters.back())))
    return QStringLiteral("A wall name cannot begin or end with a space.");
  return {};
}

} // namespace dvr::wall
