#!/bin/bash
# The CSV example totals five sales (one with a quoted comma) per region: North 120.50 + 45.25, South 80 + 19.75,
# West 300, and 565.50 in all, in columns of 8 and 10 characters.
. "$(dirname "$(realpath "$0")")/example_output.sh"
expect_output csv_report 'Sales by region (5 sales)
North       165.75
South        99.75
West        300.00
Total       565.50'
