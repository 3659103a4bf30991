# SPDX-License-Identifier: MIT
# The chart of the performance report, drawn by bench/report.sh from its rows:
#   gnuplot -e "data='bench/report.tsv'" -e "out='bench/report.png'" bench/report.gp
# report.tsv: a header line, then benchmark, case, seconds, anchor, anchor
# seconds, ratio, goal (empty: none), verdict; tab separated.
set datafile separator "\t"
stats data skip 1 using 6 nooutput
n = STATS_records
low = STATS_min / 2
high = STATS_max * 1.6
set terminal pngcairo size 1500, 110 + 34 * n font "DejaVu Sans,10"
set output out
set title "Each case's time over its anchor's (log scale: 1 is the anchor's time, left of it is faster)"
set logscale x
set xrange [low:high]
set yrange [n - 0.5:-0.5]
set ytics scale 0 font ",9"
set grid xtics
set key inside top right opaque box samplen 3
set style fill solid 0.85 noborder
set arrow from 1, graph 0 to 1, graph 1 nohead front dashtype 2 linecolor "black"
goal(dummy) = valid(7) ? column(7) : 0
bar(wanted) = wanted ? column(6) : 1/0
label(dummy) = strcol(1) . ": " . strcol(2) . " / " . strcol(4)
plot data skip 1 using (bar(goal(0) > 0 && $6 <= goal(0))):0:(low):6:($0 - 0.35):($0 + 0.35) \
       with boxxyerror linecolor "#3a9a3a" title "goal met", \
     data skip 1 using (bar(goal(0) > 0 && $6 > goal(0))):0:(low):6:($0 - 0.35):($0 + 0.35) \
       with boxxyerror linecolor "#cc3333" title "goal missed", \
     data skip 1 using (bar(goal(0) == 0)):0:(low):6:($0 - 0.35):($0 + 0.35) \
       with boxxyerror linecolor "#7a8fb0" title "no goal: for scale", \
     data skip 1 using (goal(0) > 0 ? goal(0) : 1/0):($0 - 0.45):(0):(0.9) \
       with vectors nohead linewidth 3 linecolor "black" title "goal", \
     data skip 1 using (($6 > goal(0) ? $6 : goal(0)) * 1.04):0:(sprintf("%.2f", $6)):ytic(label(0)) \
       with labels left font ",9" notitle
