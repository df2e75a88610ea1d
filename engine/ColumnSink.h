// Where a kernel hands the escape counts of a run of columns, column by column.
#pragma once

namespace engine {

// Takes each column's counts as soon as they are all known, columns in order.
class ColumnSink {
public:
    virtual ~ColumnSink() = default;
    // counts holds an entry for each of the column's rows (gridSize of them) and lives only for the call.
    virtual void takeColumn(int column, const int* counts) = 0;
};

}  // namespace engine
