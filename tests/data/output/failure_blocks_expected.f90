! Protocol of the failure test in tests/output/postpare_test.cpp.
program blocks
  integer :: ix
  open(13, file='blocks.out', status='replace')
  ! cell 2: surfactant changed from 1.25 to 1.5
  call sblock(2, 1.25d0, 1.5d0)
  ! cell 2: contaminant total -0.25, carried onto the cell's empty partition
  write(13,'(/,/," Subroutine POSTPARE:",/)')
  write(13,'(" Total contaminant conc. below zero!")')
  write(13,'(" C_tot = ",e12.5)') -0.25d0
  write(13,'(" Contaminant #: ",i1)') 1
  write(13,'(" Cell #:      ",i3)') 2
  write(13,'(" TORVA will stop now.",/)')
  write(13,'(" ATTENTION: negative partition height"," corrected to zero: "," yv[iv=",i3,",ip=",i3,"] = ",e14.8)') 2, 1, -0.25d0
  ! cell 3: surfactant appeared from 0
  call sblock(3, 0d0, 0.5d0)
  close(13)
contains
  subroutine sblock(ix, old, new)
    integer :: ix
    double precision :: old, new
    write(13,'(/,/," Subroutine POSTPARE:",/)')
    write(13,'(" Total surfactant concentration has",/)')
    write(13,'(" been changed during reactive step in cell ",i3)') ix
    write(13,'(" This should not be possible.",/)')
    write(13,'(" Time step is: ",i5)') 1
    if (old > 0d0) then
      write(13,'(" old total conc. = ",e15.7)') old
      write(13,'(" new total conc. = ",e15.7)') new
      write(13,'(" difference in %: ",e15.7)') 100d0*(new-old)/old
    else
      write(13,'(" changed from 0 to ",e15.7)') new
    end if
    write(13,'(" Since there is no kinetic process")')
    write(13,'(" considered up to now for surfactants that")')
    write(13,'(" should not be so. Hmmmmmmm?!?")')
    write(13,'(" TORVA will stop now.")')
  end subroutine
end program
