# Plots scaling.dat from bench/scaling/scale (a block per step: its quoted name, then
# "files ms mib" lines): time per step against the library's size on log-log axes, where a
# line of slope 1 is linear growth, and peak memory beside it.
#   gnuplot -e "dat='…'; png='…'; blocks=N" plot.gp
set terminal pngcairo size 1500,650 font "DejaVu Sans,10"
set output png
set key outside below
set grid
set multiplot layout 1,2
set logscale xy
set title "time per step"
set xlabel "files in the library"
set ylabel "ms"
plot for [i=0:blocks-1] dat index i using 1:2 with linespoints title columnheader(1)
set title "peak resident memory"
set ylabel "MiB"
unset logscale y
plot for [i=0:blocks-1] dat index i using 1:3 with linespoints title columnheader(1)
unset multiplot
