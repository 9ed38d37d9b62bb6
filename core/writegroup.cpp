#include "writegroup.h"
#include "db/db.h"

namespace medorin {

WriteGroup::~WriteGroup() {
    for (auto it = m_undo.crbegin(); it != m_undo.crend(); ++it) {
        try {
            m_db.exec(*it);
        } catch (...) {
        }
    }
}

} // namespace medorin
