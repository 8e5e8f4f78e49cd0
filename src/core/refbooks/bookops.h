#pragma once
// Deleting rows of the reference books and of their type hierarchies. A row
// that something still refers to is not deleted: its referrers would point at
// nothing and no window would show them again.
//
// What refers to what:
//   store group (TYPE_STORE)            the stores filed under it
//   store (STORES)                      stock rows and tool units kept in it
//   customer, contractor, object        estimates that chose it
//   customer, contractor, object types  estimates that chose one of their items
//   material, work, tool types          estimate lines, stock rows and tool units of that type
// Materials, works, tools and coefficients are copied into estimate lines and
// stock, never referred to by their key: they may always go. Deleting a type
// leaves its sub-types and items as they are.
//
// Who calls it: the datasets of the books and their types (Operations::bind
// makes it their remover), so the navigator of "Справочники", "Удалить" of
// "Типы" and the Delete key of the type and store-group trees all refuse alike.

#include "core/data/fb.h"

#include <QString>
#include <QVariant>

namespace kalvero {

namespace BookText {
inline const QString Linked = QStringLiteral("Ошибка удаления\rЕсть связанные элементы");
} // namespace BookText

class BookOps {
public:
    explicit BookOps(FbConnection& connection) : m_connection(connection) {}

    // Deletes the row of `table` whose `keyField` is `key`, in one transaction
    // with the check. Refusal BookText::Linked while something refers to it.
    void deleteRow(const QString& table, const QString& keyField, const QVariant& key);
    // True when an estimate, a stock row, a tool unit or a store refers to the row.
    bool isReferenced(const QString& table, const QVariant& key);

private:
    FbConnection& m_connection;
};

} // namespace kalvero
