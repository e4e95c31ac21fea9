# Intune remediation, detection script: is this user's SketchUp already the
# office's standard environment?
#
# Run it in the signed-in user's context ("Run this script using the logged-on
# credentials": Yes): SketchUp's settings live in the user's own AppData.
# Exit 0: it matches, nothing to do. Exit 1: it differs, or could not be
# checked; Intune then runs the remediation script, whose own answer says
# which. The text printed is what Intune shows as the script's output.
#
# The exit statuses passed on are tidewell-cli check's: 0 matches, 1 differs,
# 2 usage error, 3 damaged archive, 4 could not check, 6 digest mismatch.

# --- Set these for the office -----------------------------------------------
$Archive = 'https://files.example.office/sketchup/office-2024.qvl'
$Sha256 = '0000000000000000000000000000000000000000000000000000000000000000'
$Versions = @('2024')
$Parts = 'plugins,shortcuts,env'
$Cli = Join-Path $env:ProgramFiles 'Quorvel SketchUp Tidewell\tidewell-cli.exe'
# ------------------------------------------------------------------------------

# Not 'Stop': Windows PowerShell would turn the program's standard error into
# a terminating error and lose its exit status.
[Console]::OutputEncoding = [Text.Encoding]::UTF8
if (-not (Test-Path -LiteralPath $Cli)) {
    Write-Output "tidewell-cli not found at $Cli"
    exit 1
}
$worst = 0
foreach ($version in $Versions) {
    $output = & $Cli check $Archive --version $version --parts $Parts --sha256 $Sha256 --no-progress 2>&1
    $status = $LASTEXITCODE
    switch ($status) {
        0 { Write-Output "SketchUp ${version}: matches" }
        1 { Write-Output "SketchUp ${version}: differs"; $output | Select-Object -First 20 | Write-Output }
        default { Write-Output "SketchUp ${version}: not checked (exit $status)"; $output | Write-Output }
    }
    if ($status -ne 0) { $worst = 1 }
}
exit $worst
