#include "models/import_records.hpp"

#include <iterator>

namespace chiplore::models {

void merge_import_summary(ImportSummary& total, ImportSummary&& part) {
  // Unsigned arithmetic wraps, which is the documented behaviour of the counters.
  total.files_seen += part.files_seen;
  total.files_imported += part.files_imported;
  total.hands_imported += part.hands_imported;
  total.summaries_imported += part.summaries_imported;
  total.errors.insert(total.errors.end(), std::make_move_iterator(part.errors.begin()),
                      std::make_move_iterator(part.errors.end()));
  part.errors.clear();
}

}  // namespace chiplore::models
