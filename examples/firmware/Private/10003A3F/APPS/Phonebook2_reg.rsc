VESTRANE SAMPLE FIRMWARE FILE
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3f\apps\Phonebook2_reg.rsc
\private\10003a3